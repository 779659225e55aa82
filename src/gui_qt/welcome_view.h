#pragma once
// The first screen after login: the program's name and its version.
#include <QWidget>

class QLabel;

namespace tarvalo::gui {

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(const QString &version = {}, QWidget *parent = nullptr);
    void init_ui();

    QLabel *version_label() const { return version_label_; }

private:
    QString version_;
    QLabel *version_label_ = nullptr;
};

}  // namespace tarvalo::gui
