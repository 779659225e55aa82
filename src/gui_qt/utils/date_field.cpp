#include "gui_qt/utils/date_field.h"

#include <QDateEdit>
#include <QLocale>

namespace tarvalo::gui {

QDateEdit *polish_date_field(QDateEdit *edit) {
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    edit->setLocale(polish);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The pop-up is built when it is first opened (or asked for) and takes the
    // field's locale then: building it costs more than the rest of the field,
    // and most fields are never opened.
    edit->setCalendarPopup(true);
    return edit;
}

}  // namespace tarvalo::gui
