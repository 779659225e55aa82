#pragma once
// "O mnie": the program's name, version, support link and terms of use.
#include <QDialog>

class QTextBrowser;

namespace tarvalo::gui {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const QString &version, QWidget *parent = nullptr);

    QTextBrowser *browser() const { return browser_; }

private:
    QTextBrowser *browser_ = nullptr;
};

}  // namespace tarvalo::gui
