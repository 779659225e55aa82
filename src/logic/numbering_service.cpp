#include "logic/numbering_service.h"
#include "logic/clock.h"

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

// "category = ? AND type IN (?, ...) AND sequence_year = ? [AND sequence_month = ?]"
// for the sequence of (category, family) in the period of `date`.
QString sequence_condition(InvoiceCategory category, const QStringList &family, bool monthly, const QDate &date,
                           QVariantList &binds) {
    QStringList marks;
    binds << enum_name(category);
    for (const QString &t : family) {
        marks << QStringLiteral("?");
        binds << t;
    }
    QString where = QStringLiteral("category = ? AND type IN (%1) AND sequence_year = ?").arg(marks.join(QStringLiteral(", ")));
    binds << date.year();
    if (monthly) {
        where += QStringLiteral(" AND sequence_month = ?");
        binds << date.month();
    }
    return where;
}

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
    QSqlQuery q = session_.query(
        QStringLiteral("SELECT number, date_issue FROM invoices WHERE category = ? AND length(number) > ? "
                       "AND substr(number, 1, ?) = ? AND substr(number, length(number) - ? + 1) = ?"),
        {enum_name(category), before.size() + after.size(), before.size(), before, after.size(), after});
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

int NumberingService::find_potential_number(const NumberingSetting &setting, const QDate &date_issue) {
    const InvoiceCategory category = setting.invoice_category.value_or(InvoiceCategory::SALES);
    const InvoiceType type = setting.invoice_type.value_or(InvoiceType::VAT);
    QVariantList binds;
    const QString where = sequence_condition(category, type_family(category, type), is_monthly(setting), date_issue, binds);
    QSqlQuery q = session_.query(
        QStringLiteral("SELECT sequence_number, date_issue FROM invoices WHERE %1 AND sequence_number IS NOT NULL "
                       "ORDER BY sequence_number, id")
            .arg(where),
        binds);
    // Held number -> its issue day; of two holders of one number the one read last counts.
    std::map<long long, QDate> held;
    while (q.next()) held[q.value(0).toLongLong()] = datetime_from_db(q.value(1)).date();
    // Documents of the category whose number reads as one of this sequence hold it too,
    // positions or not (files of older programs store none).
    const auto [before, after] = get_number_parts(setting, date_issue);
    for (const auto &[number, day] : numbers_in_template(category, before, after)) held.try_emplace(number, day);
    if (held.empty()) return 1;

    // A held number without a date does not bound its neighbours.
    auto fits = [&](const QDate *lower, const QDate *upper) {
        if (lower && lower->isValid() && date_issue < *lower) return false;
        if (upper && upper->isValid() && date_issue > *upper) return false;
        return true;
    };
    auto found = [&](long long candidate) {
        qCInfo(lcNumbering).noquote()
            << QStringLiteral("Found valid gap: %1 for date %2").arg(candidate).arg(day_text(date_issue));
        return static_cast<int>(candidate);
    };
    // Every candidate of one gap has the same neighbours, so the first of each gap decides.
    const auto first = held.begin();
    if (first->first > 1 && fits(nullptr, &first->second)) return found(1);
    for (auto it = held.begin(), next = std::next(it); next != held.end(); ++it, ++next) {
        // Candidates start at 1: a forced number below it must not propose 0 or less.
        const long long candidate = std::max(it->first + 1, 1LL);
        if (candidate < next->first && fits(&it->second, &next->second)) return found(candidate);
    }
    const auto &[max_num, last_date] = *held.rbegin();
    if (last_date.isValid() && date_issue < last_date) {
        throw NumberingException(
            QStringLiteral("Data wystawienia (%1) nie może być wcześniejsza niż data ostatniej faktury nr %2 (%3). "
                           "Brak dostępnych luk w numeracji pozwalających na tę datę.")
                .arg(day_text(date_issue))
                .arg(max_num)
                .arg(day_text(last_date)));
    }
    return static_cast<int>(max_num + 1);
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
        QVariantList binds;
        const QString where = sequence_condition(*invoice.category, type_family(*invoice.category, *invoice.type),
                                                 monthly, date, binds);
        binds << *manual_sequence_number << invoice.id;
        const QVariant taken = session_.scalar(
            QStringLiteral("SELECT 1 FROM invoices WHERE %1 AND sequence_number = ? AND id <> ? LIMIT 1").arg(where), binds);
        // Its text held by another document of the category (one without positions, or of another type).
        const QVariant text_taken = session_.scalar(
            QStringLiteral("SELECT 1 FROM invoices WHERE category = ? AND number = ? AND id <> ? LIMIT 1"),
            {enum_name(*invoice.category), format_number(setting, *manual_sequence_number, date), invoice.id});
        if (taken.isValid() || text_taken.isValid()) {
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
