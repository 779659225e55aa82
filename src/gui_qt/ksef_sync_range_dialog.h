#pragma once
// "Pobieranie z KSeF": the range of a synchronisation, either the list's date
// filter or from the latest invoice received to today.
#include <QDate>
#include <QDialog>
#include <optional>

class QRadioButton;

namespace tarvalo::gui {

class KsefSyncRangeDialog : public QDialog {
    Q_OBJECT
public:
    // `display_format`: how the list's date fields show dates.
    KsefSyncRangeDialog(QWidget *parent, const QDate &filter_from, const QDate &filter_to, const QString &display_format,
                        const std::optional<QDate> &latest);

    QRadioButton *filter_choice() const { return by_filter_; }
    QRadioButton *continue_choice() const { return from_latest_; }
    // The chosen range as yyyy-MM-dd.
    QString start_date() const;
    QString end_date() const;

private:
    QDate filter_from_, filter_to_;
    std::optional<QDate> latest_;
    QRadioButton *by_filter_ = nullptr;
    QRadioButton *from_latest_ = nullptr;
};

}  // namespace tarvalo::gui
