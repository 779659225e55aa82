#pragma once
// Running numbers of sales invoices and corrections, rendered from the
// templates in numbering_settings. Works inside the caller's session.
#include "database/models.h"
#include "database/session.h"

#include <QDate>
#include <QString>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tarvalo {

// An expected refusal (a date or number that does not fit); the message is for the user.
class NumberingException : public std::runtime_error {
public:
    explicit NumberingException(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

class NumberingService {
public:
    explicit NumberingService(Session &session) : session_(session) {}

    // The first setting of exactly (category, type); creates the default one
    // when there is none, in the caller's transaction (the caller commits).
    NumberingSetting get_or_create_config(InvoiceCategory category, InvoiceType type);

    // The running number for an issue date: the first gap whose neighbours'
    // dates allow it, else the next number after the highest one. A number whose
    // text a document of the category already bears is never proposed.
    int find_potential_number(const NumberingSetting &setting, const QDate &date_issue);
    int find_potential_number(const NumberingSetting &setting, const QDateTime &date_issue) {
        return find_potential_number(setting, date_issue.date());
    }

    static QString format_number(const NumberingSetting &setting, long long number, const QDate &date_issue);
    // (text before "{nr}", text after it), the date placeholders replaced.
    static std::pair<QString, QString> get_number_parts(const NumberingSetting &setting, const QDate &date);

    // Refuses a date in a year or month that has not begun yet.
    static void check_period_validity(const QDate &date);

    // Numbers the invoice in place (position and number text) and returns the text.
    QString apply_numbering(Invoice &invoice, std::optional<int> manual_sequence_number = std::nullopt);

private:
    // Numbers n whose text before + n + after is stored on a document of the category
    // without a position, with its issue day.
    std::map<long long, QDate> numbers_in_template(InvoiceCategory category, const QString &before, const QString &after);
    // The issue day of the last document of the category bearing `number`, if any bears it.
    std::optional<QDate> text_holder_day(InvoiceCategory category, const QString &number);

    Session &session_;
};

}  // namespace tarvalo
