#pragma once
// A date field that may hold no date: it shows "brak" until a date is chosen,
// and Delete (or Backspace) on the whole text takes the date away again. The
// calendar of an empty field opens at today's month.
#include <QDate>
#include <QDateEdit>
#include <optional>

namespace tarvalo::gui {

class OptionalDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit OptionalDateEdit(QWidget *parent = nullptr);

    std::optional<QDate> value() const;
    void set_value(const std::optional<QDate> &date);
    // The stored form: midnight of the date, or a null date-time.
    QDateTime value_as_datetime() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

}  // namespace tarvalo::gui
