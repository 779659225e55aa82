/*
 * Builds, for each record type, the list of column descriptors that ties a column's name, kind,
 * size and null rule to the struct member holding its value. The lists in the header are expanded
 * again here, this time with a per-record macro that supplies the record type the lists leave out.
 * Below the tables stand the small helpers that split a person's name, start a new invoice and
 * sort rate names into families.
 */
#include "database/models.h"

namespace tarvalo {

#define TARVALO_COLUMN(R) TARVALO_COLUMN_##R
// Drops the C++ type and the default, which matter only to the struct. The name is used twice, as
// text and as member pointer, so the two cannot drift apart.
#define TARVALO_MAKE(R, T, n, k, w, nl, ...) make_column<R>(#n, &R::n, ColKind::k, w, nl),

// The vector is built on the first call and lives until the program ends, so callers may keep the
// reference.
#define TARVALO_DEFINE_TABLE(R, LIST)                                        \
    const std::vector<Column<R>> &Table<R>::columns() {                     \
        static const std::vector<Column<R>> cols = {                        \
            LIST(TARVALO_MAKE_##R)                                           \
        };                                                                   \
        return cols;                                                         \
    }

// A list calls its macro without naming the record, so each record needs its own wrapper here;
// TARVALO_DEFINE_TABLE finds it by pasting the record's name.
#define TARVALO_MAKE_NumberingSetting(...) TARVALO_MAKE(NumberingSetting, __VA_ARGS__)
#define TARVALO_MAKE_CompanyConfig(...) TARVALO_MAKE(CompanyConfig, __VA_ARGS__)
#define TARVALO_MAKE_VatRate(...) TARVALO_MAKE(VatRate, __VA_ARGS__)
#define TARVALO_MAKE_LumpSumRate(...) TARVALO_MAKE(LumpSumRate, __VA_ARGS__)
#define TARVALO_MAKE_Contractor(...) TARVALO_MAKE(Contractor, __VA_ARGS__)
#define TARVALO_MAKE_Product(...) TARVALO_MAKE(Product, __VA_ARGS__)
#define TARVALO_MAKE_Invoice(...) TARVALO_MAKE(Invoice, __VA_ARGS__)
#define TARVALO_MAKE_InvoiceItem(...) TARVALO_MAKE(InvoiceItem, __VA_ARGS__)
#define TARVALO_MAKE_InvoicePaymentBreakdown(...) TARVALO_MAKE(InvoicePaymentBreakdown, __VA_ARGS__)
#define TARVALO_MAKE_Payment(...) TARVALO_MAKE(Payment, __VA_ARGS__)
#define TARVALO_MAKE_BankEntry(...) TARVALO_MAKE(BankEntry, __VA_ARGS__)
#define TARVALO_MAKE_RecurringInvoice(...) TARVALO_MAKE(RecurringInvoice, __VA_ARGS__)
#define TARVALO_MAKE_EmailLog(...) TARVALO_MAKE(EmailLog, __VA_ARGS__)
#define TARVALO_MAKE_User(...) TARVALO_MAKE(User, __VA_ARGS__)

TARVALO_DEFINE_TABLE(NumberingSetting, TARVALO_NUMBERING_SETTING_COLUMNS)
TARVALO_DEFINE_TABLE(CompanyConfig, TARVALO_COMPANY_CONFIG_COLUMNS)
TARVALO_DEFINE_TABLE(VatRate, TARVALO_VAT_RATE_COLUMNS)
TARVALO_DEFINE_TABLE(LumpSumRate, TARVALO_LUMP_SUM_RATE_COLUMNS)
TARVALO_DEFINE_TABLE(Contractor, TARVALO_CONTRACTOR_COLUMNS)
TARVALO_DEFINE_TABLE(Product, TARVALO_PRODUCT_COLUMNS)
TARVALO_DEFINE_TABLE(Invoice, TARVALO_INVOICE_COLUMNS)
TARVALO_DEFINE_TABLE(InvoiceItem, TARVALO_INVOICE_ITEM_COLUMNS)
TARVALO_DEFINE_TABLE(InvoicePaymentBreakdown, TARVALO_PAYMENT_BREAKDOWN_COLUMNS)
TARVALO_DEFINE_TABLE(Payment, TARVALO_PAYMENT_COLUMNS)
TARVALO_DEFINE_TABLE(BankEntry, TARVALO_BANK_ENTRY_COLUMNS)
TARVALO_DEFINE_TABLE(RecurringInvoice, TARVALO_RECURRING_INVOICE_COLUMNS)
TARVALO_DEFINE_TABLE(EmailLog, TARVALO_EMAIL_LOG_COLUMNS)
TARVALO_DEFINE_TABLE(User, TARVALO_USER_COLUMNS)

std::pair<QString, QString> Contractor::person_name_parts() const {
    // " Jan Maria Kowalski " gives "Jan" and "Maria Kowalski"; a single word becomes the first
    // name alone.
    const QString n = name.trimmed();
    if (n.isEmpty()) return {QString(""), QString("")};
    const int sp = n.indexOf(QLatin1Char(' '));
    if (sp < 0) return {n, QString("")};
    return {n.left(sp), n.mid(sp + 1)};
}

Invoice Invoice::new_record() {
    // The clock is read once, so both dates are exactly equal.
    Invoice inv;
    inv.date_issue = now_local();
    inv.date_sale = inv.date_issue;
    return inv;
}

bool is_exempt_rate_name(const QString &name) {
    return name.toLower() == QStringLiteral("zw");
}

bool is_reverse_charge_rate_name(const QString &name) {
    // The whole name must match: "NP." is found, "np 0%" is not.
    static const QStringList family{QStringLiteral("oo"), QStringLiteral("np"), QStringLiteral("np."),
                                    QStringLiteral("odwrotne obciążenie")};
    return family.contains(name.toLower());
}

}  // namespace tarvalo
