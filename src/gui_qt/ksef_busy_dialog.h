#pragma once
// The window-modal busy dialog of the KSeF workflows: a text, a progress bar
// (moving while the total is unknown, then "n z total") and "Anuluj". It is
// shown without blocking; Escape and "Anuluj" both ask to cancel.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvalo::gui {

class KsefBusyDialog : public QDialog {
    Q_OBJECT
public:
    KsefBusyDialog(QWidget *parent, const QString &text);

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
