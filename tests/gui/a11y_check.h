#pragma once
// Keyboard and assistive-technology check of one window: every control that
// Tab can reach has an accessible name, Tab visits each of them exactly once
// before it comes back to the first, and the visiting order reads
// top-to-bottom, left-to-right. A tool bar's buttons count as controls: Tab
// must reach each of them.
#include <QList>
#include <QStringList>

class QWidget;

namespace tarvalo::test {

struct A11yResult {
    QList<QWidget *> controls;  // what Tab should reach, in focus-chain order
    QList<QWidget *> visited;   // what Tab reached, in order, from the first control
    QStringList problems;       // one line per fault, naming the control
};

// The visible, enabled controls of `window` that take focus by Tab (no focus
// proxies, nothing inside another window), in focus-chain order.
QList<QWidget *> tab_controls(QWidget *window);

// The name a screen reader announces for `w` ("" when none).
QString accessible_name(QWidget *w);

// "QLineEdit 'nipEdit' (label 'NIP:')": class, object name and nearest label.
QString describe(QWidget *w);

// Shows `window` (offscreen), activates it, and checks it by pressing Tab.
// `geometric_order` false skips the reading-order rule for windows whose
// order is checked explicitly instead.
A11yResult check_accessibility(QWidget *window, bool geometric_order = true);

}  // namespace tarvalo::test
