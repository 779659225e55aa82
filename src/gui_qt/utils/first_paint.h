#pragma once
// Work that waits until a window has been painted for the first time: the
// start-up's background upgrade (so it does not compete with the first
// picture on a single core) and the start-up probe, which ends the program
// there so a start can be timed from outside as a whole process. Header only,
// for the desktop program and the bare window it is compared with.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <functional>
#include <utility>

namespace tarvalo::gui {

class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget *window, std::function<void()> work) : QObject(window), work_(std::move(work)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // Queued: the work runs once the paint in progress has finished.
        if (event->type() == QEvent::Paint && work_) {
            QMetaObject::invokeMethod(this, std::exchange(work_, {}), Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> work_;
};

inline void after_first_paint(QWidget *window, std::function<void()> work) {
    window->installEventFilter(new AfterFirstPaint(window, std::move(work)));
}

inline void quit_after_first_paint(QWidget *window) {
    after_first_paint(window, [] { QCoreApplication::quit(); });
}

}  // namespace tarvalo::gui
