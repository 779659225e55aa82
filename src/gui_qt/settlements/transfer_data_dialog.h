#pragma once
// "Dane do Przelewu": what is needed to pay a settlement thread by transfer,
// with the bank payment code or the KSeF verification code of its latest
// document, and the account saved on the thread's root.
#include "settlements/settlement_thread.h"
#include "settlements/settlement_transfer.h"

#include <QDialog>
#include <optional>

class QGroupBox;
class QLabel;
class QRadioButton;

namespace tarvalo::gui {

class BankAccountEdit;

class TransferDataDialog : public QDialog {
    Q_OBJECT
public:
    explicit TransferDataDialog(qint64 root_id, QWidget *parent = nullptr);

    BankAccountEdit *account_edit() const { return account_; }
    QRadioButton *ksef_radio() const { return ksef_; }
    QRadioButton *bank_radio() const { return bank_; }
    QGroupBox *code_area() const { return code_box_; }
    // The picture shown in the code area (null when a text explains its absence).
    QImage code_image() const;
    QString code_text() const;     // the refusal or error shown instead of a code
    QString code_caption() const;

public slots:
    void draw_code();
    void save();

private:
    void draw_bank_code();
    void draw_ksef_code();
    void show_image(const QImage &image, const QString &caption);
    void show_text(const QString &text);

    qint64 root_id_;
    std::optional<SettlementThread> thread_;
    std::optional<CompanyConfig> company_;
    TransferData data_;
    QRadioButton *ksef_ = nullptr;
    QRadioButton *bank_ = nullptr;
    QGroupBox *code_box_ = nullptr;
    QLabel *code_label_ = nullptr;
    QLabel *caption_ = nullptr;
    BankAccountEdit *account_ = nullptr;
    QImage shown_image_;
};

}  // namespace tarvalo::gui
