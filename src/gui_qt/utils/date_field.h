#pragma once
// Date fields read alike on every screen: "yyyy-MM-dd" with a calendar pop-up
// whose month and day names are Polish, whatever language the system speaks.
class QDateEdit;

namespace tarvalo::gui {

// Sets the format, the pop-up and the Polish calendar on `edit`; returns it.
QDateEdit *polish_date_field(QDateEdit *edit);

}  // namespace tarvalo::gui
