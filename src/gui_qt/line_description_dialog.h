#pragma once
// The additional description of one invoice line (a title and a text), which
// FA(3) carries as a key/value pair of the line.
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

namespace tarvalo::gui {

class LineDescriptionDialog : public QDialog {
    Q_OBJECT
public:
    LineDescriptionDialog(QWidget *parent, const QString &key, const QString &value);

    // Both trimmed.
    QString key() const;
    QString value() const;

    void done(int result) override;

private:
    QLineEdit *key_ = nullptr;
    QPlainTextEdit *value_ = nullptr;
};

}  // namespace tarvalo::gui
