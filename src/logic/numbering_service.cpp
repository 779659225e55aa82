#include "logic/numbering_service.h"
#include "logic/clock.h"

#include "logic/sequence_numbers.h"

#include <QLoggingCategory>
#include <QStringList>
#include <algorithm>
#include <map>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcNumbering, "numbering_service")

namespace tarvalo {

namespace {
// Sales VAT and lump-sum invoices share one sequence; every other type
// (sales corrections included) has its own.
QStringList type_family(InvoiceCategory category, InvoiceType type) {
    if (category == InvoiceCategory::SALES && (type == InvoiceType::VAT || type == InvoiceType::RYCZALT)) {
        return {enum_name(InvoiceType::VAT), enum_name(InvoiceType::RYCZALT)};
    }
    return {enum_name(type)};
}

bool is_monthly(const NumberingSetting &setting) {
    return setting.period_type.value_or(PeriodType::YEARLY) == PeriodType::MONTHLY;
}

QString default_template(InvoiceCategory category, InvoiceType type) {
    if (type == InvoiceType::KOREKTA) return QStringLiteral("KOR/{nr}/{rok}");
    if (category == InvoiceCategory::PURCHASE) return QStringLiteral("ZAK/{nr}/{rok}");
    return QStringLiteral("{nr}/{rok}");
}

QString day_text(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

QString replace_date_placeholders(QString text, const QDate &date) {
    const QString month = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    text.replace(QLatin1String("{rok}"), QString::number(date.year()));
    text.replace(QLatin1String("{miesiac}"), month);
    text.replace(QLatin1String("{mm}"), month);
    return text;
}
}  // namespace

NumberingSetting NumberingService::get_or_create_config(InvoiceCategory category, InvoiceType type) {
    auto find = [&] {
        return session_.first<NumberingSetting>(QStringLiteral("invoice_category = ? AND invoice_type = ?"),
                                                {enum_name(category), enum_name(type)});
    };
    if (auto existing = find()) return *existing;
    // Another process may be creating the same setting: look again under the write lock.
    session_.begin_write();
    if (auto existing = find()) return *existing;
    qCInfo(lcNumbering).noquote() << QStringLiteral("Creating default config for InvoiceCategory.%1 - InvoiceType.%2")
                                         .arg(enum_name(category), enum_name(type));
    NumberingSetting setting;
    setting.invoice_category = category;
    setting.invoice_type = type;
    setting.period_type = PeriodType::YEARLY;
    setting.template_ = default_template(category, type);
    // Inside the caller's transaction: a save that fails later takes it back too.
    session_.insert(setting);
    return setting;
}

std::map<long long, QDate> NumberingService::numbers_in_template(InvoiceCategory category, const QString &before,
                                                                const QString &after) {
    // Only documents without a position (older files, typed-in numbers), and not
    // a typed number the user confirmed as an exception to the sequence: the
    // positioned ones are read by their position, and their texts checked one
    // proposal at a time. The number after `before` begins with a digit 1-9,
    // which bounds the range of the texts read.
    QSqlQuery q = session_.query(
        QStringLiteral("SELECT number, date_issue FROM invoices WHERE category = ? AND sequence_number IS NULL "
                       "AND NOT coalesce(number_outside_sequence, 0) AND number >= ? AND number < ? AND length(number) > ? "
                       "AND substr(number, 1, ?) = ? AND substr(number, length(number) - ? + 1) = ?"),
        {enum_name(category), before + QLatin1Char('1'), before + QLatin1Char(':'), before.size() + after.size(),
         before.size(), before, after.size(), after});
    std::map<long long, QDate> out;
    while (q.next()) {
        const QString number = q.value(0).toString();
        const QString middle = number.mid(before.size(), number.size() - before.size() - after.size());
        bool ok = false;
        const long long n = middle.toLongLong(&ok);
        // Only the exact text the template writes ("7", never "07" or "+7").
        if (ok && n > 0 && QString::number(n) == middle) out[n] = datetime_from_db(q.value(1)).date();
    }
    return out;
}

std::optional<QDate> NumberingService::text_holder_day(InvoiceCategory category, const QString &number) {
    const QVariant day = session_.scalar(
        QStringLiteral("SELECT date_issue FROM invoices WHERE number = ? AND category = ? ORDER BY id DESC LIMIT 1"),
        {number, enum_name(category)});
    if (!day.isValid()) return std::nullopt;
    return datetime_from_db(day).date();
}

int NumberingService::find_potential_number(const NumberingSetting &setting, const QDate &date_issue) {
    const InvoiceCategory category = setting.invoice_category.value_or(InvoiceCategory::SALES);
    const InvoiceType type = setting.invoice_type.value_or(InvoiceType::VAT);
    const bool monthly = is_monthly(setting);
    SequenceNumbers held(session_, category, type_family(category, type), date_issue.year(),
                         monthly ? std::optional<int>(date_issue.month()) : std::nullopt);
    // Documents of the category whose number reads as one of this sequence hold it too,
    // positions or not (files of older programs store none).
    const auto [before, after] = get_number_parts(setting, date_issue);
    for (const auto &[number, day] : numbers_in_template(category, before, after)) held.add(number, day);
    for (;;) {
        const FreeNumber free = find_free_number(held, date_issue);
        // A document of another sequence may bear the text already: it holds the number, and the search goes on.
        if (free.number > 0) {
            if (const auto day = text_holder_day(category, before + QString::number(free.number) + after)) {
                held.add(free.number, *day);
                continue;
            }
        }
        if (free.refused) {
            throw NumberingException(
                QStringLiteral("Data wystawienia (%1) nie może być wcześniejsza niż data ostatniej faktury nr %2 (%3). "
                               "Brak dostępnych luk w numeracji pozwalających na tę datę.")
                    .arg(day_text(date_issue))
                    .arg(free.highest.number)
                    .arg(day_text(free.highest.day)));
        }
        if (free.in_gap) {
            qCInfo(lcNumbering).noquote()
                << QStringLiteral("Found valid gap: %1 for date %2").arg(free.number).arg(day_text(date_issue));
        }
        return static_cast<int>(free.number);
    }
}

QString NumberingService::format_number(const NumberingSetting &setting, long long number, const QDate &date_issue) {
    QString text = setting.template_;
    text.replace(QLatin1String("{nr}"), QString::number(number));
    return replace_date_placeholders(text, date_issue);
}

std::pair<QString, QString> NumberingService::get_number_parts(const NumberingSetting &setting, const QDate &date) {
    const QString &tpl = setting.template_;
    const int at = tpl.indexOf(QLatin1String("{nr}"));
    if (at < 0) return {replace_date_placeholders(tpl, date), QString()};
    return {replace_date_placeholders(tpl.left(at), date), replace_date_placeholders(tpl.mid(at + 4), date)};
}

void NumberingService::check_period_validity(const QDate &date) {
    const QDate today = tarvalo::clock::today();
    if (date.year() > today.year()) {
        throw NumberingException(
            QStringLiteral("Nie można wystawić faktury na rok %1, który się jeszcze nie rozpoczął.").arg(date.year()));
    }
    if (date.year() == today.year() && date.month() > today.month()) {
        throw NumberingException(
            QStringLiteral("Nie można wystawić faktury na miesiąc %1, który się jeszcze nie rozpoczął.").arg(date.month()));
    }
}

QString NumberingService::apply_numbering(Invoice &invoice, std::optional<int> manual_sequence_number) {
    if (!invoice.category || !invoice.type || !invoice.date_issue.isValid()) {
        throw std::invalid_argument("Invoice requires category, type and date_issue to be numbered.");
    }
    const QDate date = invoice.date_issue.date();
    const NumberingSetting setting = get_or_create_config(*invoice.category, *invoice.type);
    check_period_validity(date);
    const bool monthly = is_monthly(setting);

    int number = 0;
    if (manual_sequence_number) {
        // Taken anywhere in the invoice's sequence (VAT and lump-sum sales share one);
        // the invoice itself does not block its own number.
        const bool taken = SequenceNumbers(session_, *invoice.category, type_family(*invoice.category, *invoice.type),
                                           date.year(), monthly ? std::optional<int>(date.month()) : std::nullopt)
                               .held_by_another(*manual_sequence_number, invoice.id);
        // Its text held by another document of the category (one without positions, or of another type).
        const QVariant text_taken = session_.scalar(
            QStringLiteral("SELECT 1 FROM invoices WHERE category = ? AND number = ? AND id <> ? LIMIT 1"),
            {enum_name(*invoice.category), format_number(setting, *manual_sequence_number, date), invoice.id});
        if (taken || text_taken.isValid()) {
            throw NumberingException(
                QStringLiteral("Numer %1 jest już zajęty w tym okresie.").arg(*manual_sequence_number));
        }
        number = *manual_sequence_number;
    } else {
        number = find_potential_number(setting, date);
    }
    invoice.sequence_number = number;
    invoice.sequence_year = date.year();
    invoice.sequence_month = monthly ? OptInt(date.month()) : std::nullopt;
    invoice.number = format_number(setting, number, date);
    return invoice.number;
}

}  // namespace tarvalo
