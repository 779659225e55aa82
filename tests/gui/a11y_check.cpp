#include "a11y_check.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QRect>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <limits>

namespace tarvalo::test {

namespace {

bool takes_tab_focus(QWidget *window, QWidget *w) {
    return w != window && w->window() == window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           !w->focusProxy() && w->isVisible() && w->isEnabled();
}

QRect rect_in(QWidget *window, QWidget *w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

QString plain(const QString &text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

QString nearest_label(QWidget *w) {
    QWidget *window = w->window();
    QList<QLabel *> labels = window->findChildren<QLabel *>();
    labels.removeAll(w);
    for (QLabel *l : labels) {
        if (l->buddy() == w) return plain(l->text());
    }
    // Otherwise the closest visible label to the left of it or above it.
    const QRect r = rect_in(window, w);
    QString best;
    long long best_distance = std::numeric_limits<long long>::max();
    for (QLabel *l : labels) {
        if (!l->isVisible() || l->text().isEmpty()) continue;
        const QRect lr = rect_in(window, l);
        if (lr.left() > r.right() || lr.top() > r.bottom()) continue;
        const long long dx = std::max(0, r.left() - lr.right());
        const long long dy = std::max(0, r.top() - lr.bottom());
        const long long distance = dx * dx + dy * dy;
        if (distance < best_distance) {
            best_distance = distance;
            best = plain(l->text());
        }
    }
    return best;
}

// A control Tab reached after `previous` breaks the reading order when it lies
// wholly above it (unless it starts a new column to the right), or wholly to
// its left on the same row.
QString order_fault(QWidget *window, QWidget *previous, QWidget *next) {
    const QRect a = rect_in(window, previous);
    const QRect b = rect_in(window, next);
    const bool above = b.bottom() < a.top();
    const bool same_row = b.top() <= a.bottom() && a.top() <= b.bottom();
    if (above && b.left() <= a.right()) return QStringLiteral("goes up");
    if (same_row && b.right() < a.left()) return QStringLiteral("goes back left");
    return {};
}

// The other buttons of an exclusive group than the one Tab stops at.
QList<QAbstractButton *> exclusive_siblings(QAbstractButton *b) {
    QList<QAbstractButton *> out;
    if (QButtonGroup *g = b->group(); g && g->exclusive()) {
        out = g->buttons();
    } else if (b->autoExclusive() && b->parentWidget()) {
        for (QAbstractButton *s : b->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)) {
            if (s->autoExclusive() && !s->group()) out << s;
        }
    }
    out.removeAll(b);
    return out;
}

// An exclusive group of radio buttons is one Tab stop; its other members are
// reached with the arrow keys from the one Tab stops at.
bool reached_by_arrows(const QList<QWidget *> &visited, QWidget *w) {
    auto *button = qobject_cast<QAbstractButton *>(w);
    if (!button) return false;
    const QList<QAbstractButton *> siblings = exclusive_siblings(button);
    for (QAbstractButton *stop : siblings) {
        if (!visited.contains(stop)) continue;
        for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
            stop->setFocus(Qt::TabFocusReason);
            for (qsizetype i = 0; i < siblings.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                if (QApplication::focusWidget() == w) return true;
            }
        }
    }
    return false;
}

}  // namespace

QList<QWidget *> tab_controls(QWidget *window) {
    QList<QWidget *> out;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (takes_tab_focus(window, w) && !out.contains(w)) out << w;
    }
    return out;
}

QString accessible_name(QWidget *w) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (!iface) return {};
    const QString name = iface->text(QAccessible::Name).trimmed();
    // Where the name only repeats the value (a combo box on Linux), the label
    // comes from the label relation (a buddy), as screen readers take it there.
    if (!name.isEmpty() && name != iface->text(QAccessible::Value).trimmed()) return name;
    for (const auto &[other, relation] : iface->relations(QAccessible::Label)) {
        const QString label = other->text(QAccessible::Name).trimmed();
        if (!label.isEmpty()) return label;
    }
    return w->accessibleName().trimmed();
}

QString describe(QWidget *w) {
    if (!w) return QStringLiteral("(nothing)");
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) out += QStringLiteral(" '%1'").arg(w->objectName());
    if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty()) {
        out += QStringLiteral(" text '%1'").arg(b->text());
    }
    const QString label = nearest_label(w);
    if (!label.isEmpty()) out += QStringLiteral(" (label '%1')").arg(label);
    return out;
}

A11yResult check_accessibility(QWidget *window, bool geometric_order) {
    A11yResult result;
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        result.problems << QStringLiteral("the window could not be activated");
        return result;
    }
    result.controls = tab_controls(window);

    for (QWidget *w : result.controls) {
        if (accessible_name(w).isEmpty()) result.problems << QStringLiteral("no accessible name: %1").arg(describe(w));
    }
    // A tool bar's buttons are actions like any other: Tab must reach them too.
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        if (bar->window() != window || !bar->isVisible()) continue;
        for (QToolButton *b : bar->findChildren<QToolButton *>()) {
            if (b->isVisible() && b->isEnabled() && b->defaultAction() && !result.controls.contains(b)) {
                result.problems << QStringLiteral("tool bar button Tab never reaches: %1").arg(describe(b));
            }
        }
    }
    if (result.controls.size() < 2) return result;  // nothing for Tab to move between

    QWidget *first = result.controls.first();
    first->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != first) {
        result.problems << QStringLiteral("cannot focus the first control %1").arg(describe(first));
        return result;
    }
    result.visited << first;
    // A control may keep the focus for a few presses (a browser walks its
    // links); one that never lets go within this many presses is a trap.
    const int max_presses = 20 * int(result.controls.size()) + 50;
    int presses = 0;
    for (; presses < max_presses; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now->window() != window) {
            result.problems << QStringLiteral("Tab left the window after %1").arg(describe(result.visited.last()));
            break;
        }
        if (now == result.visited.last()) continue;  // still inside it
        if (now == first) break;
        if (result.visited.contains(now)) {
            result.problems << QStringLiteral("Tab reached %1 twice without coming back to the first control")
                                   .arg(describe(now));
            break;
        }
        if (!result.controls.contains(now)) {
            result.problems << QStringLiteral("Tab reached %1, which should not take focus").arg(describe(now));
        }
        result.visited << now;
    }
    if (presses == max_presses) {
        result.problems << QStringLiteral("Tab never leaves %1").arg(describe(QApplication::focusWidget()));
    }
    for (QWidget *w : result.controls) {
        if (!result.visited.contains(w) && !reached_by_arrows(result.visited, w)) {
            result.problems << QStringLiteral("not reachable by Tab: %1").arg(describe(w));
        }
    }

    if (geometric_order) {
        for (qsizetype i = 1; i < result.visited.size(); ++i) {
            const QString fault = order_fault(window, result.visited[i - 1], result.visited[i]);
            if (!fault.isEmpty()) {
                result.problems << QStringLiteral("tab order %1: %2 -> %3")
                                       .arg(fault, describe(result.visited[i - 1]), describe(result.visited[i]));
            }
        }
    }
    return result;
}

}  // namespace tarvalo::test
