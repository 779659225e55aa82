#pragma once
// Start-up probe: the program ends as soon as its first window has been
// painted, so a start-up can be timed from outside as a whole process. Header
// only, for the desktop program and the bare window it is compared with.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

namespace tarvalo::gui {

class QuitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // Queued: the quit runs once the paint in progress has finished.
        if (event->type() == QEvent::Paint && !quitting_) {
            quitting_ = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool quitting_ = false;
};

inline void quit_after_first_paint(QWidget *window) { window->installEventFilter(new QuitAfterFirstPaint(window)); }

}  // namespace tarvalo::gui
