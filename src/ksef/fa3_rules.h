#pragma once
// The decisions behind an FA(3) document that do not depend on XML: who the
// parties are, which rate class an item falls in, which payment form code a
// method name means, and how an invoice's payments split into paid and owed.
#include "database/models.h"

#include <optional>
#include <vector>

namespace tarvalo::ksef {

// One party of the document, resolved from its snapshot or its record.
struct EntityData {
    QString nip;
    QString name;
    QString country_code;
    QString address;
    QString postal_code;
    QString city;
    QString bank_account;
    QString email;
    QString phone;
};

// The seller: the invoice's seller snapshot when it has one, else the company.
// Snapshots keep no contact data: e-mail and phone come from the company and
// the contractor record, unless a snapshot holds them.
EntityData seller_entity_data(const Invoice &invoice, const CompanyConfig &company);
// The buyer: the buyer snapshot when it has one, else the contractor; nullopt
// when there is neither.
std::optional<EntityData> buyer_entity_data(const Invoice &invoice, const std::optional<Contractor> &contractor);

// Rate class of an item: "23", "8", "5", "zw" or "0".
QString rate_code(const InvoiceItem &item, bool invoice_is_exempt);

// P_12 of a line: the schema's own rate ("23", "22", "8", "7", "5", "4", "3"),
// or the code of the line's rate kind ("0 KR", "0 WDT", "0 EX", "zw", "oo",
// "np I", "np II"); a 0 % line of the country on an exempt invoice is "zw".
QString fa3_rate(const InvoiceItem &item, bool invoice_is_exempt);

// The per-rate sum elements of the document, in the schema's order. `vat` is
// null where the class carries no VAT sum, `vat_pln` where it has no PLN one.
struct RateSumGroup {
    const char *net;
    const char *vat;
    const char *vat_pln;
};
const std::vector<RateSumGroup> &rate_sum_groups();
// Index into rate_sum_groups() of the margin procedure's sum (P_13_11).
constexpr int kMarginSumGroup = 11;
// Index into rate_sum_groups() of the sums a P_12 counts toward; -1 for none.
int rate_sum_group(const QString &p12);

struct PaymentFormInfo {
    QString code;    // FA(3) FormaPlatnosci, "1".."7"
    bool immediate;  // paid when the invoice is issued
};
// Payment form of a method name; unknown or empty names are a deferred transfer.
PaymentFormInfo get_pm_info(const QString &payment_method);

struct PaymentEntry {
    QString code;
    bool immediate = false;
    double amount = 0.0;
};

struct PaymentPlan {
    std::vector<PaymentEntry> entries;
    double immediate_total = 0.0;
    double deferred_total = 0.0;
    bool fully_paid() const { return deferred_total <= 0.01; }
    bool partly_paid() const { return deferred_total > 0.01 && immediate_total > 0.01; }
};
// The payment entries of an invoice: its breakdown parts when it is paid by
// several methods, else one entry for the whole gross total.
PaymentPlan payment_plan(const Invoice &invoice, const std::vector<InvoicePaymentBreakdown> &breakdowns);

// The first account of an account text ("PL61 1090 ...; PL27 ...") without
// separators: a Polish account as its 26 digits, a foreign IBAN whole
// ("DE89 3704 ..." stays "DE8937..."), letters in upper case.
QString first_account_number(const QString &account_text);

}  // namespace tarvalo::ksef
