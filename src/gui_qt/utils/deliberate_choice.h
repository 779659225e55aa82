#pragma once
// Choices change only when the user means them. A combo box or spin box that
// does not have the focus lets the mouse wheel pass to what is around it (the
// table or form scrolls), never turning its value; the wheel alone does not
// give it the focus; PageUp/PageDown (with or without Ctrl) never step a combo
// box's choice but go on to its parents (a tab widget switches tabs). Installed
// once on the application, so every table and form follows it.
class QCoreApplication;

namespace tarvalo::gui {

void install_deliberate_choices(QCoreApplication *app);

}  // namespace tarvalo::gui
