#pragma once
// Acting on a modal dialog that a screen opens with exec(): the action runs as
// soon as a dialog of type D is the active modal widget, and must close it.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace tarvalo::test {

template <class D> void on_next_modal(std::function<void(D *)> act) {
    auto *timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, ticks] {
        if (auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (++*ticks > 3000) {  // nothing came: give up instead of ticking forever
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
}

}  // namespace tarvalo::test
