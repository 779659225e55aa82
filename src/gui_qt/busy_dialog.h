#pragma once
// A window-modal busy dialog for work that waits on a service: a text, a
// progress bar (moving while the total is unknown, then "n z total") and
// "Anuluj". Escape and "Anuluj" both ask to cancel; whoever runs the work
// closes it.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvalo::gui {

class BusyDialog : public QDialog {
    Q_OBJECT
public:
    BusyDialog(QWidget *parent, const QString &title, const QString &text);

    void set_text(const QString &text);
    void set_progress(int done, int total);
    QLabel *text_label() const { return label_; }
    QProgressBar *progress_bar() const { return bar_; }
    QPushButton *cancel_button() const { return cancel_; }

signals:
    void cancel_requested();

public slots:
    void reject() override;  // asks to cancel; the workflow closes the dialog

private:
    QLabel *label_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

}  // namespace tarvalo::gui
