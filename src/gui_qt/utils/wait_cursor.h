#pragma once
// The wait cursor for the length of a blocking call; restored on every path out.
#include <QApplication>
#include <QCursor>

namespace tarvalo::gui {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

}  // namespace tarvalo::gui
