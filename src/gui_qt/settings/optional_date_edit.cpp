/*
 * A date field that can also be empty, which QDateEdit itself cannot. The minimum date plays the
 * part of "no date": QDateEdit shows the special text for it, and value() and set_value()
 * translate between it and nullopt.
 */
#include "gui_qt/settings/optional_date_edit.h"
#include "logic/clock.h"
#include "gui_qt/utils/date_field.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace tarvalo::gui {

namespace {
// The minimum stands for "no date"; nobody's date is that old.
const QDate kNone(1900, 1, 1);
}  // namespace

OptionalDateEdit::OptionalDateEdit(QWidget *parent) : QDateEdit(parent) {
    polish_date_field(this);
    setMinimumDate(kNone);
    setSpecialValueText(QStringLiteral("brak"));
    setDate(kNone);
    // QDateEdit has a calendar widget only while its calendar popup is on, so the popup must be
    // enabled by this point.
    calendarWidget()->installEventFilter(this);
}

std::optional<QDate> OptionalDateEdit::value() const {
    if (date() == kNone) return std::nullopt;
    return date();
}

void OptionalDateEdit::set_value(const std::optional<QDate> &d) { setDate(d && d->isValid() ? *d : kNone); }

// A chosen date becomes midnight; no date becomes an invalid QDateTime.
QDateTime OptionalDateEdit::value_as_datetime() const {
    const std::optional<QDate> d = value();
    return d ? QDateTime(*d, QTime(0, 0)) : QDateTime();
}

void OptionalDateEdit::keyPressEvent(QKeyEvent *event) {
    const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // Erasing clears the date only when the whole text is selected; otherwise the key edits the
    // current section as usual.
    if (erase && (value() && lineEdit()->selectedText() == lineEdit()->text())) {
        setDate(kNone);
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool OptionalDateEdit::focusNextPrevChild(bool next) {
    // "brak" has no sections to walk: Tab goes on to the next control.
    if (!value()) return QWidget::focusNextPrevChild(next);
    return QDateEdit::focusNextPrevChild(next);
}

bool OptionalDateEdit::eventFilter(QObject *watched, QEvent *event) {
    // Without a date the calendar would open on January 1900. Only the page is turned, so the
    // value stays empty until a day is picked.
    if (watched == calendarWidget() && event->type() == QEvent::Show && !value()) {
        const QDate today = tarvalo::clock::today();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

}  // namespace tarvalo::gui
