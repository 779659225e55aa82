/*
 * Derives the party, rate and payment values of an FA(3) document from invoice records, without
 * keeping state beyond constant tables. Each party is read from its snapshot or, failing that,
 * from the current record. For the rates, the text that fa3_rate yields is what rate_sum_group
 * looks up, and the index found there points into rate_sum_groups, so these three have to change
 * together. payment_plan sends method names through get_pm_info and adds the amounts up as paid or
 * owed.
 */
#include "ksef/fa3_rules.h"

#include "database/snapshots.h"
#include "logic/invoice_amounts.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tarvalo::ksef {

namespace {
// Dereferences the snapshot untested, so callers check has_snapshot first.
QString snapshot_country(const OptJson &snapshot) {
    // An older snapshot without the key is a Polish party.
    if (!snapshot->contains(QStringLiteral("country_code"))) return QStringLiteral("PL");
    return snapshot_text(snapshot, QStringLiteral("country_code"));
}

// An empty snapshot object counts as no snapshot, which sends the caller to the record instead.
bool has_snapshot(const OptJson &snapshot) { return snapshot && !snapshot->isEmpty(); }

// The fallback is for a missing snapshot or key only; a key that is present decides the value.
QString snapshot_or(const OptJson &snapshot, const QString &key, const QString &fallback) {
    return has_snapshot(snapshot) && snapshot->contains(key) ? snapshot_text(snapshot, key) : fallback;
}
}  // namespace

// Name and address come from one source as a whole: a field missing from the snapshot is not
// filled in from the company, which may have changed since. Only e-mail and phone fall back one by
// one.
EntityData seller_entity_data(const Invoice &invoice, const CompanyConfig &company) {
    const OptJson &s = invoice.seller_snapshot;
    EntityData e;
    if (has_snapshot(s)) {
        // The values are matched by position, so their order must follow the fields of EntityData.
        // The two empty ones at the end are e-mail and phone, set further down.
        e = {snapshot_text(s, QStringLiteral("nip")),         snapshot_text(s, QStringLiteral("company_name")),
             snapshot_country(s),                             snapshot_text(s, QStringLiteral("address")),
             snapshot_text(s, QStringLiteral("postal_code")), snapshot_text(s, QStringLiteral("city")),
             snapshot_text(s, QStringLiteral("bank_account")), {}, {}};
    } else {
        e = {company.nip,         company.company_name, company.country_code, company.address,
             company.postal_code, company.city,         company.bank_account, {}, {}};
    }
    e.email = snapshot_or(s, QStringLiteral("email"), company.email);
    e.phone = snapshot_or(s, QStringLiteral("phone"), company.phone_number);
    return e;
}

std::optional<EntityData> buyer_entity_data(const Invoice &invoice, const std::optional<Contractor> &contractor) {
    const OptJson &s = invoice.buyer_snapshot;
    EntityData e;
    if (has_snapshot(s)) {
        e = {snapshot_text(s, QStringLiteral("nip")),         snapshot_text(s, QStringLiteral("name")),
             snapshot_country(s),                             snapshot_text(s, QStringLiteral("address")),
             snapshot_text(s, QStringLiteral("postal_code")), snapshot_text(s, QStringLiteral("city")),
             snapshot_text(s, QStringLiteral("bank_account")), {}, {}};
    } else if (contractor) {
        // The bank account stays empty here; for a buyer it is taken from a snapshot only.
        e = {contractor->nip,         contractor->name, contractor->country_code, contractor->address,
             contractor->postal_code, contractor->city, QString(), {}, {}};
    } else {
        return std::nullopt;
    }
    // A snapshot can exist without a contractor, in which case contact data it lacks stays empty.
    e.email = snapshot_or(s, QStringLiteral("email"), contractor ? contractor->email : QString());
    e.phone = snapshot_or(s, QStringLiteral("phone"), contractor ? contractor->phone : QString());
    return e;
}

// Rates are fractions, 0.08 for 8 %, and a missing rate counts as 0.
QString rate_code(const InvoiceItem &item, bool invoice_is_exempt) {
    const double rate = item.vat_rate.value_or(0.0);
    if (rate == 0.0) {
        // One mark is enough for "zw": the letters anywhere in the rate name, a PKWiU field that
        // is exactly "zw", or an exempt invoice. None of them matters when the rate is not 0.
        const bool exempt = item.vat_rate_name.contains(QStringLiteral("zw"), Qt::CaseInsensitive) ||
                            item.pkwiu.compare(QStringLiteral("zw"), Qt::CaseInsensitive) == 0 || invoice_is_exempt;
        return exempt ? QStringLiteral("zw") : QStringLiteral("0");
    }
    // The tolerance absorbs rounding in stored fractions. A rate near neither 0.08 nor 0.05, such
    // as 0.22, ends as "23".
    if (std::fabs(rate - 0.08) < 0.01) return QStringLiteral("8");
    if (std::fabs(rate - 0.05) < 0.01) return QStringLiteral("5");
    return QStringLiteral("23");
}

// line_kind expects an invoice, so a blank one is passed that carries nothing but the exempt flag.
QString fa3_rate(const InvoiceItem &item, bool invoice_is_exempt) {
    Invoice marks;
    marks.is_exempt = invoice_is_exempt;
    return fa3_rate_code(line_kind(item, marks), item.vat_rate.value_or(0.0));
}

// Positions are the contract here: rate_sum_group returns them and kMarginSumGroup is 11, the last
// row. A row inserted or moved means adjusting both.
const std::vector<RateSumGroup> &rate_sum_groups() {
    static const std::vector<RateSumGroup> groups{
        {"P_13_1", "P_14_1", "P_14_1W"}, {"P_13_2", "P_14_2", "P_14_2W"}, {"P_13_3", "P_14_3", "P_14_3W"},
        {"P_13_4", "P_14_4", "P_14_4W"}, {"P_13_6_1", nullptr, nullptr},  {"P_13_6_2", nullptr, nullptr},
        {"P_13_6_3", nullptr, nullptr},  {"P_13_7", nullptr, nullptr},    {"P_13_8", nullptr, nullptr},
        {"P_13_9", nullptr, nullptr},    {"P_13_10", nullptr, nullptr},   {"P_13_11", nullptr, nullptr},
    };
    return groups;
}

// "np I" gives 8 and so P_13_8. The match is exact, including case and spaces; anything else gives
// -1, which must be tested before it is used as an index. No P_12 leads to row 11, the margin sum.
int rate_sum_group(const QString &p12) {
    // 8 % and 7 % share the first reduced rate's sums, 23 % and 22 % the basic
    // rate's; 3 % was a reduced rate like 5 %; 4 % is the taxi lump sum.
    static const QHash<QString, int> groups{
        {"23", 0}, {"22", 0}, {"8", 1},     {"7", 1},      {"5", 2},     {"3", 2},      {"4", 3},
        {"0 KR", 4}, {"0 WDT", 5}, {"0 EX", 6}, {"zw", 7}, {"np I", 8}, {"np II", 9}, {"oo", 10},
    };
    return groups.value(p12, -1);
}

// The first rule whose text occurs in the name wins, so order matters: "Karta kredytowa" contains
// both "karta" and "kredyt" and becomes "2", paid at once, because the card rule comes first.
// Table texts must be lower case, as the name is lowered before the search.
PaymentFormInfo get_pm_info(const QString &payment_method) {
    struct Rule { const char16_t *a; const char16_t *b; const char *code; bool immediate; };
    static const Rule rules[] = {
        {u"gotówka", u"gotowka", "1", true}, {u"karta", nullptr, "2", true},   {u"bon", nullptr, "3", true},
        {u"czek", nullptr, "4", false},      {u"kredyt", nullptr, "5", false}, {u"przelew", nullptr, "6", false},
        {u"mobilna", u"blik", "7", true},
    };
    const QString name = payment_method.toLower();
    for (const Rule &r : rules) {
        // The test of r.b is needed because a null pointer makes an empty view, which every name
        // contains.
        if (name.contains(QStringView(r.a)) || (r.b && name.contains(QStringView(r.b))))
            return {QString::fromLatin1(r.code), r.immediate};
    }
    return {QStringLiteral("6"), false};
}

// A "mieszana" invoice without breakdown rows takes the single-entry branch, where that name
// matches no rule and becomes a transfer, "6".
PaymentPlan payment_plan(const Invoice &invoice, const std::vector<InvoicePaymentBreakdown> &breakdowns) {
    PaymentPlan plan;
    if (invoice.payment_method.contains(QStringLiteral("mieszana"), Qt::CaseInsensitive) && !breakdowns.empty()) {
        for (const auto &b : breakdowns) {
            const PaymentFormInfo info = get_pm_info(b.payment_method);
            plan.entries.push_back({info.code, info.immediate, b.amount.value_or(0.0)});
        }
    } else {
        const PaymentFormInfo info = get_pm_info(invoice.payment_method);
        // An invoice marked as paid makes even a transfer immediate, so nothing is left in the
        // deferred total.
        plan.entries.push_back({info.code, info.immediate || invoice.is_paid, invoice.total_gross.value_or(0.0)});
    }
    // Parts of 100 in cash and 50 by transfer give totals of 100 and 50, which partly_paid()
    // reports as true.
    for (const auto &e : plan.entries) (e.immediate ? plan.immediate_total : plan.deferred_total) += e.amount;
    return plan;
}

// Keeps ASCII letters and digits of the part before the first semicolon, so spaces, dashes and
// accented letters drop out before the prefix is judged.
QString first_account_number(const QString &account_text) {
    const QString first = account_text.section(QLatin1Char(';'), 0, 0);
    QString number;
    for (QChar c : first) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c.isLetter() && c.unicode() < 0x80))
            number += c.toUpper();
    }
    // Letters before the first digit are a country code only when two of them
    // open an IBAN-long number (15 or more); otherwise ("nr", "konto") a label.
    constexpr qsizetype kShortestIban = 15;
    // Without any digit the index equals the length, and the cut below leaves an empty string.
    const qsizetype digit = std::find_if(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }) - number.begin();
    if (digit != 2 || number.size() < kShortestIban) number = number.mid(digit);
    // Only PL followed by exactly 26 digits loses its prefix; with another digit count the text
    // stays as it is.
    static const QRegularExpression polish(QStringLiteral("^PL\\d{26}$"));
    if (polish.match(number).hasMatch()) number = number.mid(2);
    return number;
}

}  // namespace tarvalo::ksef
