#include "logic/revenue_service.h"
#include "logic/clock.h"

#include "database/models.h"
#include "database/row_cursor.h"
#include "logic/currency_rate.h"
#include "logic/money.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvalo {

namespace {
// Types that count for sales and purchases, as bound IN lists: the positive
// form lets the (category, type, date_issue) index serve each type as a range.
QStringList types_except(std::initializer_list<InvoiceType> excluded) {
    QStringList out;
    for (const QString &name : EnumNames<InvoiceType>::names()) {
        bool skip = false;
        for (InvoiceType t : excluded) skip = skip || name == enum_name(t);
        if (!skip) out << name;
    }
    return out;
}

QString marks(int n) {
    QStringList m;
    for (int i = 0; i < n; ++i) m << QStringLiteral("?");
    return m.join(QStringLiteral(", "));
}

// Issue dates are stored as "YYYY-MM-DD HH:MM:SS.ffffff": a period is the text
// range [first day, day after the last day), compared as bound text.
struct Period {
    QString from;
    QString to;
};
Period months_of(int year, int first_month, int last_month) {
    const QDate from(year, first_month, 1);
    const QDate to = QDate(year, last_month, 1).addMonths(1);
    return {from.toString(QStringLiteral("yyyy-MM-dd")), to.toString(QStringLiteral("yyyy-MM-dd"))};
}

const QString kSales = enum_name(InvoiceCategory::SALES);
const QString kPurchase = enum_name(InvoiceCategory::PURCHASE);
const QString kKorekta = enum_name(InvoiceType::KOREKTA);

// Each correction with the document it changes: the correction of the same
// original issued just before it, else the original (so a chain 1000 -> 800 -> 700
// counts -200 and -100). Binds: category, KOREKTA.
// Only the chains with a correction in the period, each whole, so that LAG
// sees every earlier correction of a chain (found by parent: "+" keeps the
// planner off the index of every correction). Followed by a condition on
// prev.date_issue; binds from previous_binds().
const QString kPrevious = QStringLiteral(
    "WITH prev AS (SELECT id, date_issue, COALESCE(LAG(id) OVER (PARTITION BY parent_id ORDER BY date_issue, id), "
    "parent_id) AS prev_id FROM invoices WHERE +category = ? AND +type = ? AND parent_id IN "
    "(SELECT parent_id FROM invoices WHERE category = ? AND type = ? AND date_issue >= ? AND date_issue < ?)) ");

// The corrections of `category` issued from `from` to before `to`.
QVariantList previous_binds(const QString &category, const QString &type, const QString &from, const QString &to) {
    return {category, type, category, type, from, to, from, to};
}

// The items' rate pair and amounts (the line values the one computation stored) in
// złoty at the rate of the invoice row `alias`.
// The rate is taken once a row and multiplied here: a REAL rate times a value is
// the same product in SQL (which makes both doubles) as in C++.
QString item_amounts(const QString &alias) {
    return QStringLiteral("it.vat_rate, it.lump_sum_rate, COALESCE(it.net_value, it.net_price * it.quantity), "
                          "it.gross_value, %1")
        .arg(pln_rate_sql(alias));
}

// An invoice row's net and gross in złoty.
QString totals_pln(const QString &alias) {
    const QString rate = pln_rate_sql(alias);
    return QStringLiteral("%1.total_net * %2, %1.total_gross * %2").arg(alias, rate);
}

// The month a stored issue date falls in, by the same byte-wise text comparison
// as the period's bounds (so an odd stored text counts where the query put it).
class MonthOf {
public:
    MonthOf(int year, int first_month, int last_month) : first_(first_month) {
        for (int m = first_month; m <= last_month + 1; ++m) {
            starts_.push_back(QDate(year, first_month, 1).addMonths(m - first_month).toString(QStringLiteral("yyyy-MM-dd")).toLatin1());
        }
    }
    int operator()(QByteArrayView day) const {
        const auto after = std::upper_bound(starts_.cbegin(), starts_.cend(), day,
                                            [](QByteArrayView d, const QByteArray &start) { return d < start; });
        return first_ + int(after - starts_.cbegin()) - 1;
    }

private:
    int first_;
    std::vector<QByteArray> starts_;
};

// Sums by rate pair, in the order the pairs came; a month has a handful of them.
struct PairSums {
    std::vector<std::pair<RatePair, SalesAmounts>> sums;
    SalesAmounts &at(const RatePair &rates) {
        for (auto &[r, a] : sums) {
            if (r == rates) return a;
        }
        return sums.emplace_back(rates, SalesAmounts{}).second;
    }
};

// A column summed as a grouped TOTAL sums it: a NULL adds nothing.
void add(double &sum, const RowCursor &row, int column) {
    if (!row.is_null(column)) sum += row.real(column);
}

std::optional<double> optional_real(const RowCursor &row, int column) {
    if (row.is_null(column)) return std::nullopt;
    return row.real(column);
}

QString vat_bucket(std::optional<double> vat_rate) {
    const double rate = vat_rate.value_or(0.0);
    if (std::fabs(rate - 0.23) < 0.001) return QStringLiteral("0.23");
    if (std::fabs(rate - 0.08) < 0.001) return QStringLiteral("0.08");
    if (std::fabs(rate - 0.05) < 0.001) return QStringLiteral("0.05");
    if (rate == 0.0) return QStringLiteral("0.0");
    return QStringLiteral("other");
}
}  // namespace

double RevenueService::get_ytd_revenue(int year) {
    if (year == 0) year = tarvalo::clock::today().year();
    const QStringList types = types_except({InvoiceType::INNE, InvoiceType::PODATEK});
    const Period p = months_of(year, 1, 12);
    QVariantList binds{kSales};
    for (const QString &t : types) binds << t;
    binds << p.from << p.to;
    // In złoty: an invoice in another currency at the rate it states.
    const double stored = session_
                              .scalar(QStringLiteral("SELECT TOTAL(i.total_net * %2) FROM invoices i WHERE i.category = ? "
                                                     "AND i.type IN (%1) AND i.date_issue >= ? AND i.date_issue < ?")
                                          .arg(marks(types.size()), pln_rate_sql(QStringLiteral("i"))),
                                      binds)
                              .toDouble();
    // A correction counts as the change it makes: less the document it changes (at that one's rate).
    const double changed = session_
                               .scalar(kPrevious + QStringLiteral("SELECT TOTAL(d.total_net * %1) FROM prev "
                                                                  "JOIN invoices d ON d.id = prev.prev_id "
                                                                  "WHERE prev.date_issue >= ? AND prev.date_issue < ?")
                                                       .arg(pln_rate_sql(QStringLiteral("d"))),
                                       previous_binds(kSales, kKorekta, p.from, p.to))
                               .toDouble();
    // Only sales whose place of supply is Poland count (art. 113 ust. 2): the
    // lines taxed abroad ("np." and its kinds) are left out, a correction's as
    // the change it makes.
    const QString abroad = QStringLiteral("lower(COALESCE(it.vat_rate_name, '')) LIKE 'np%'");
    const double stored_abroad =
        session_
            .scalar(QStringLiteral("SELECT TOTAL(COALESCE(it.net_value, it.net_price * it.quantity) * %2) FROM invoices i "
                                   "JOIN invoice_items it ON it.invoice_id = i.id WHERE i.category = ? "
                                   "AND i.type IN (%1) AND i.date_issue >= ? AND i.date_issue < ? AND %3")
                        .arg(marks(types.size()), pln_rate_sql(QStringLiteral("i")), abroad),
                    binds)
            .toDouble();
    const double changed_abroad =
        session_
            .scalar(kPrevious + QStringLiteral("SELECT TOTAL(COALESCE(it.net_value, it.net_price * it.quantity) * %1) "
                                               "FROM prev JOIN invoices d ON d.id = prev.prev_id "
                                               "JOIN invoice_items it ON it.invoice_id = d.id "
                                               "WHERE prev.date_issue >= ? AND prev.date_issue < ? AND %2")
                                    .arg(pln_rate_sql(QStringLiteral("d")), abroad),
                    previous_binds(kSales, kKorekta, p.from, p.to))
            .toDouble();
    return (stored - changed) - (stored_abroad - changed_abroad);
}

VatLimitStatus RevenueService::check_vat_limit_status(std::optional<double> current_revenue, int year) {
    VatLimitStatus status;
    const auto config = session_.first<CompanyConfig>();
    if (!config || config->is_vat_payer || config->vat_exemption_subject_based) return status;
    if (year == 0) year = tarvalo::clock::today().year();

    const double current = current_revenue ? *current_revenue : get_ytd_revenue(year);
    double limit = config->vat_exemption_limit.value_or(0) ? double(*config->vat_exemption_limit) : 200000.0;
    double warning = config->vat_warning_threshold.value_or(0) ? double(*config->vat_warning_threshold) : 180000.0;
    // Activity begun in the checked year: the limit in proportion to its days (art. 113 ust. 9).
    const QDate start = config->activity_start_date.date();
    const bool proportional = start.isValid() && start.year() == year && start.dayOfYear() > 1;
    if (proportional) {
        const double share = double(start.daysInYear() - start.dayOfYear() + 1) / start.daysInYear();
        limit = round_money(limit * share);
        warning = round_money(warning * share);
    }
    status.current = current;
    status.limit = limit;
    // Compared as shown, to the grosz: the exemption is lost once sales exceed the limit.
    const double shown = round_money(current);
    if (shown > limit) {
        status.status = QStringLiteral("BLOCKED");
        status.message = QStringLiteral("Przekroczono limit zwolnienia z VAT (%1 zł). Obecna wartość sprzedaży: %2 zł.\n"
                                        "Musisz zarejestrować się jako czynny podatnik VAT i zmienić ustawienia firmy.")
                             .arg(format_money_grouped(limit), format_money_grouped(current));
    } else if (shown >= warning) {
        status.status = QStringLiteral("WARNING");
        status.message = QStringLiteral("Uwaga! Zbliżasz się do limitu zwolnienia z VAT.\n"
                                        "Obecna wartość: %1 zł.\n"
                                        "Próg ostrzegawczy: %2 zł.\n"
                                        "Limit ustawowy: %3 zł.")
                             .arg(format_money_grouped(current), format_money_grouped(warning),
                                  format_money_grouped(limit));
    }
    if (proportional && !status.message.isEmpty()) {
        status.message += QStringLiteral("\nLimit proporcjonalny do okresu działalności od %1.")
                              .arg(start.toString(QStringLiteral("yyyy-MM-dd")));
    }
    return status;
}

void RevenueService::read_months(int year, int first_month, int last_month, Reads reads) {
    first_month = std::max(first_month, 1);
    last_month = std::min(last_month, 12);
    if (first_month > last_month) return;
    const auto missing = [&](const auto &read) {
        for (int m = first_month; m <= last_month; ++m) {
            if (!read.contains({year, m})) return true;
        }
        return false;
    };
    if ((int(reads) & int(Reads::SALES)) && missing(breakdowns_)) read_sales(year, first_month, last_month);
    if ((int(reads) & int(Reads::PURCHASES)) && missing(purchases_)) read_purchases(year, first_month, last_month);
}

// The rows of the period, stepped in the order the (category, type, day) index
// keeps them, with no sort and no value copied: a grouped sum of a year sorts
// all its item rows, which costs more than reading them. Each month's sums add
// its rows in the order the same query of that month alone would.
void RevenueService::read_sales(int year, int first_month, int last_month) {
    const Period p = months_of(year, first_month, last_month);
    const MonthOf month_of(year, first_month, last_month);
    const QStringList types = types_except({InvoiceType::INNE, InvoiceType::PODATEK});
    // Per month: the plain documents, the corrections, and the documents they change, each by rate pair.
    enum Part { PLAIN, CORRECTION, PARENT, PARTS };
    std::vector<PairSums> parts(size_t(last_month - first_month + 1) * PARTS);
    // Columns: the issue date, whether a correction, the rate pair, net, gross.
    const auto read = [&](std::optional<Part> part) {
        return [&parts, &month_of, part, first_month](const RowCursor &row) {
            const int row_part = part ? *part : row.integer(1) ? CORRECTION : PLAIN;
            PairSums &month = parts[size_t(month_of(row.text(0)) - first_month) * PARTS + row_part];
            SalesAmounts &a = month.at({optional_real(row, 2), optional_real(row, 3)});
            const double rate = row.real(6);
            if (!row.is_null(4)) a.net += row.real(4) * rate;
            if (!row.is_null(5)) a.gross += row.real(5) * rate;
        };
    };

    QVariantList binds{kKorekta, kSales};
    for (const QString &t : types) binds << t;
    binds << p.from << p.to;
    session_.each_row(QStringLiteral("SELECT i.date_issue, i.type = ?, %1 FROM invoices i "
                                     "JOIN invoice_items it ON it.invoice_id = i.id "
                                     "WHERE i.category = ? AND i.type IN (%2) AND i.date_issue >= ? AND i.date_issue < ?")
                          .arg(item_amounts(QStringLiteral("i")), marks(int(types.size()))),
                      binds, read(std::nullopt));
    // Less, for each correction of the period, the document it changes, whatever that one's month, type or category.
    session_.each_row(kPrevious + QStringLiteral("SELECT prev.date_issue, 1, %1 FROM prev "
                                                 "JOIN invoices d ON d.id = prev.prev_id "
                                                 "JOIN invoice_items it ON it.invoice_id = d.id "
                                                 "WHERE prev.date_issue >= ? AND prev.date_issue < ?")
                                      .arg(item_amounts(QStringLiteral("d"))),
                      previous_binds(kSales, kKorekta, p.from, p.to), read(PARENT));

    // As a month's sums were always combined: its plain sums, plus its corrections, less what they change.
    for (int m = first_month; m <= last_month; ++m) {
        SalesBreakdown &out = breakdowns_[{year, m}];
        out.clear();
        for (int part = PLAIN; part < PARTS; ++part) {
            const double sign = part == PARENT ? -1.0 : 1.0;
            for (const auto &[rates, a] : parts[size_t(m - first_month) * PARTS + part].sums) {
                SalesAmounts &sum = out[rates];
                sum.net += sign * a.net;
                sum.gross += sign * a.gross;
            }
        }
    }
}

void RevenueService::read_purchases(int year, int first_month, int last_month) {
    const Period p = months_of(year, first_month, last_month);
    const MonthOf month_of(year, first_month, last_month);
    for (int m = first_month; m <= last_month; ++m) purchases_[{year, m}] = PurchaseParts{};

    const QStringList types = types_except({InvoiceType::PODATEK});
    QVariantList binds{kKorekta, kPurchase};
    for (const QString &t : types) binds << t;
    binds << p.from << p.to;
    session_.each_row(QStringLiteral("SELECT i.date_issue, i.type = ?, %1 FROM invoices i "
                                     "WHERE i.category = ? AND i.type IN (%2) AND i.date_issue >= ? AND i.date_issue < ?")
                          .arg(totals_pln(QStringLiteral("i")), marks(int(types.size()))),
                      binds, [&](const RowCursor &row) {
                          PurchaseParts &m = purchases_[{year, month_of(row.text(0))}];
                          const bool correction = row.integer(1);
                          add(correction ? m.corrections_net : m.plain_net, row, 2);
                          add(correction ? m.corrections_gross : m.plain_gross, row, 3);
                      });
    session_.each_row(kPrevious + QStringLiteral("SELECT prev.date_issue, %1 FROM prev JOIN invoices d ON d.id = prev.prev_id "
                                                 "WHERE prev.date_issue >= ? AND prev.date_issue < ?")
                                      .arg(totals_pln(QStringLiteral("d"))),
                      previous_binds(kPurchase, kKorekta, p.from, p.to), [&](const RowCursor &row) {
                          PurchaseParts &m = purchases_[{year, month_of(row.text(0))}];
                          add(m.parents_net, row, 1);
                          add(m.parents_gross, row, 2);
                      });
}

const SalesBreakdown &RevenueService::month_breakdown(int year, int month) {
    read_months(year, month, month, Reads::SALES);
    return breakdowns_.at({year, month});
}

const RevenueService::PurchaseParts &RevenueService::month_purchases(int year, int month) {
    read_months(year, month, month, Reads::PURCHASES);
    return purchases_.at({year, month});
}

SalesBreakdown RevenueService::_get_period_sales_breakdown(int year, int month) {
    return month_breakdown(year, month);
}

MonthlySummary summarize_lump_sum(const SalesBreakdown &breakdown) {
    std::map<double, double> revenue;
    for (const auto &[rates, amounts] : breakdown) {
        if (rates.second) revenue[*rates.second] += amounts.net;
    }
    MonthlySummary s;
    for (const auto &[rate, rev] : revenue) {
        LumpSumDetail d;
        d.rate = rate;
        d.revenue = rev;
        d.tax_calculated = rev * rate;
        d.tax_due = round_to_whole(d.tax_calculated);
        s.total_revenue += rev;
        s.total_tax_rounded += d.tax_due;
        s.details.push_back(d);
    }
    return s;
}

MonthlySummary RevenueService::get_monthly_summary(int year, int month) {
    return summarize_lump_sum(month_breakdown(year, month));
}

YtdTaxSummary RevenueService::get_ytd_tax_summary(int year, int month_end) {
    YtdTaxSummary s;
    read_months(year, 1, month_end, Reads::SALES);
    for (int month = 1; month <= std::min(month_end, 12); ++month) {
        const MonthlySummary m = summarize_lump_sum(month_breakdown(year, month));
        s.total_revenue += m.total_revenue;
        for (const auto &d : m.details) s.details[d.rate] += d.tax_calculated;
    }
    for (const auto &[rate, tax] : s.details) s.total_tax_exact += tax;
    s.total_tax_rounded = round_to_whole(s.total_tax_exact);
    return s;
}

SalesStats RevenueService::get_monthly_sales_stats(int year, int month) {
    SalesStats s;
    for (const auto &[rates, a] : month_breakdown(year, month)) {
        const QString key = rates.first ? rate_key(*rates.first) : QStringLiteral("Inne");
        RateTotals &t = s.rates[key];
        t.net += a.net;
        t.gross += a.gross;
        t.vat += a.gross - a.net;
        s.net += a.net;
        s.gross += a.gross;
    }
    s.vat = s.gross - s.net;
    return s;
}

PurchaseTotals RevenueService::get_month_purchases(int year, int month) {
    const PurchaseParts &p = month_purchases(year, month);
    return {p.plain_net + p.corrections_net - p.parents_net, p.plain_gross + p.corrections_gross - p.parents_gross};
}

VatRegisterSummary vat_register_summary(const SalesBreakdown &sales, const PurchaseTotals &purchases) {
    VatRegisterSummary r;
    std::map<QString, VatBucket> buckets;
    for (const auto &[rates, a] : sales) {
        VatBucket &b = buckets[vat_bucket(rates.first)];
        b.net += a.net;
        b.vat += a.gross - a.net;
        r.sales.net += a.net;
        r.sales.gross += a.gross;
    }
    r.sales.vat = r.sales.gross - r.sales.net;
    for (const char *key : {"0.23", "0.08", "0.05", "0.0", "other"}) {
        const QString k = QString::fromLatin1(key);
        r.sales.breakdown.emplace_back(k, buckets[k]);
    }
    r.purchases.net = purchases.net;
    r.purchases.gross = purchases.gross;
    r.purchases.vat = r.purchases.gross - r.purchases.net;
    r.balance.vat_due = r.sales.vat - r.purchases.vat;
    return r;
}

VatRegisterSummary RevenueService::get_vat_register_summary(int year, int month) {
    return vat_register_summary(month_breakdown(year, month), get_month_purchases(year, month));
}

}  // namespace tarvalo
