#pragma once
// The preview's tab "Szczegóły KSeF / UPO": the invoice's KSeF status, the
// fields of its UPO, the UPO text and saving it to a file.
#include "database/models.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tarvalo::gui {

class KsefUpoTab : public QWidget {
    Q_OBJECT
public:
    explicit KsefUpoTab(QWidget *parent = nullptr);
    void show_invoice(const Invoice &invoice);

    QLabel *status_label() const { return status_; }
    QString field(const QString &row_label) const;  // "-" until filled
    QPushButton *save_button() const { return save_; }
    QPlainTextEdit *text_view() const { return text_; }

public slots:
    void save_upo();

private:
    void set_status(const QString &text, const QString &colour);
    void set_field(int row, const QString &value);

    Invoice invoice_;
    QLabel *status_ = nullptr;
    QList<QLabel *> values_;
    QStringList row_labels_;
    QPushButton *save_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
};

}  // namespace tarvalo::gui
