#pragma once
// Stands at a screen's place in the main window until that screen is built;
// its object name is the name of the screen that replaces it
// (e.g. "InvoiceView_SALES", "SettingsView").
#include "database/models.h"

#include <QWidget>

namespace tarvalo::gui {

class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    PlaceholderView(const QString &screen_name, const QString &title, QWidget *parent = nullptr);

    // The invoice lists take the logged-in user's KSeF permissions.
    void set_permissions(const User &user) { user_ = user; }
    const User &user() const { return user_; }

private:
    User user_;
};

}  // namespace tarvalo::gui
