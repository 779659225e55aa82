#include "gui_qt/utils/date_field.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLocale>

namespace tarvalo::gui {

QDateEdit *polish_date_field(QDateEdit *edit) {
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    edit->setLocale(polish);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    edit->calendarWidget()->setLocale(polish);
    return edit;
}

}  // namespace tarvalo::gui
