/*
 * Defines the program's records as plain value structs and describes each one's table, so that
 * generic code can move a row in or out by walking the columns instead of knowing the fields. The
 * records hold no pointers to each other: items, payment breakdowns, payments and e-mail entries
 * name their invoice by `invoice_id`, and an invoice names its contractor and its parent invoice
 * by id. The lists come first, then the structs made from them, then the Table<R> declarations,
 * because each step uses the macros or types before it. The descriptors themselves are built in
 * models.cpp from the same lists, so an edited list changes field and column together.
 */
#pragma once
// The records of the data model. Each column list below is the only place a
// column is named: the macros turn it into the struct's fields (with the
// program-applied defaults) and into the Table<R> column descriptors.
#include "database/columns.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace tarvalo {

using OptInt = std::optional<qint64>;
using OptReal = std::optional<double>;
using OptJson = std::optional<JsonObject>;

// Each entry reads: C++ type, field name, column kind, size, null rule, default. The default may
// be left out, but its comma stays. The type may hold no comma of its own, since the preprocessor
// would split it into two arguments. Numbers and enums that can be null are wrapped in
// std::optional, while QString, QByteArray and QDateTime have a null state already.
// `invoice_category` is NotNull yet starts empty, so it has to be set before the record is stored.
// `template_` ends in an underscore because `template` is a C++ keyword.
#define TARVALO_NUMBERING_SETTING_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(std::optional<InvoiceType>, invoice_type, Enum, 0, Null, ) \
    X(std::optional<InvoiceCategory>, invoice_category, Enum, 0, NotNull, ) \
    X(std::optional<PeriodType>, period_type, Enum, 0, Null, PeriodType::YEARLY) \
    X(QString, template_, Text, 50, Null, "{nr}/{rok}") \
    X(bool, is_default, Boolean, 0, Null, true)

// `company_name` and `nip` are NotNull without a default, so whoever creates the record must fill
// them. Rates are fractions, so 0.12 means 12 percent, while limits and the deduction are whole
// numbers. KSeF credentials come in pairs, the `_test` field beside the one without the suffix,
// and a change to one set usually concerns the other. Certificates and keys are Binary because
// their bytes need not be text; tokens and passwords are Text. The defaults fill a newly built
// struct and say nothing about the values in a row already stored.
#define TARVALO_COMPANY_CONFIG_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(QString, company_name, Text, 255, NotNull, ) \
    X(QString, nip, Text, 10, NotNull, ) \
    X(QString, regon, Text, 14, Null, ) \
    X(QString, address, Text, 255, Null, ) \
    X(QString, city, Text, 100, Null, ) \
    X(QString, postal_code, Text, 10, Null, ) \
    X(QString, country, Text, 100, Null, "Polska") \
    X(QString, country_code, Text, 10, Null, "PL") \
    X(QString, bank_account, Text, 100, Null, ) \
    X(QString, bank_name, Text, 100, Null, ) \
    X(QString, swift_code, Text, 20, Null, ) \
    X(QString, krs, Text, 20, Null, ) \
    X(QString, bdo, Text, 20, Null, ) \
    X(QString, share_capital, Text, 50, Null, ) \
    X(QString, court_info, Text, 255, Null, ) \
    X(QString, footer_extra, Text, 255, Null, ) \
    X(QString, ksef_environment, Text, 20, Null, "prod") \
    X(QString, ksef_auth_mode, Text, 20, Null, "TOKEN") \
    X(QString, ksef_token, Text, 1000, Null, ) \
    X(QByteArray, ksef_cert_content, Binary, 0, Null, ) \
    X(QByteArray, ksef_private_key_content, Binary, 0, Null, ) \
    X(QString, ksef_private_key_pass, Text, 255, Null, ) \
    X(QString, ksef_token_test, Text, 1000, Null, ) \
    X(QByteArray, ksef_cert_content_test, Binary, 0, Null, ) \
    X(QByteArray, ksef_private_key_content_test, Binary, 0, Null, ) \
    X(QString, ksef_private_key_pass_test, Text, 255, Null, ) \
    X(QByteArray, ksef_signing_cert_content, Binary, 0, Null, ) \
    X(QByteArray, ksef_signing_private_key_content, Binary, 0, Null, ) \
    X(QString, ksef_signing_private_key_pass, Text, 255, Null, ) \
    X(QByteArray, ksef_signing_cert_content_test, Binary, 0, Null, ) \
    X(QByteArray, ksef_signing_private_key_content_test, Binary, 0, Null, ) \
    X(QString, ksef_signing_private_key_pass_test, Text, 255, Null, ) \
    X(QByteArray, ksef_public_key_prod, Binary, 0, Null, ) \
    X(QByteArray, ksef_public_key_test, Binary, 0, Null, ) \
    X(std::optional<TaxSystem>, default_tax_system, Enum, 0, Null, TaxSystem::RYCZALT) \
    X(std::optional<TaxationForm>, taxation_form, Enum, 0, Null, TaxationForm::RYCZALT) \
    X(OptReal, default_lump_sum_rate, Real, 0, Null, 0.12) \
    X(bool, is_natural_person, Boolean, 0, Null, false) \
    X(QString, first_name, Text, 100, Null, ) \
    X(QString, last_name, Text, 100, Null, ) \
    X(QDateTime, date_of_birth, DateTime, 0, Null, ) \
    X(QString, tax_office_code, Text, 10, Null, ) \
    X(QString, email, Text, 100, Null, ) \
    X(QString, phone_number, Text, 20, Null, ) \
    X(QString, vat_settlement_method, Text, 20, Null, "MONTHLY") \
    X(QString, default_place_of_issue, Text, 100, Null, ) \
    X(bool, is_vat_payer, Boolean, 0, Null, true) \
    X(QString, vat_exemption_basis_type, Text, 20, Null, ) \
    X(QString, vat_exemption_basis, Text, 255, Null, ) \
    X(OptInt, vat_exemption_limit, Integer, 0, Null, 200000) \
    X(OptInt, vat_warning_threshold, Integer, 0, Null, 180000) \
    X(bool, vat_exemption_subject_based, Boolean, 0, Null, false) \
    X(bool, is_cash_method, Boolean, 0, Null, false) \
    X(OptInt, tax_scale_limit_1, Integer, 0, Null, 120000) \
    X(OptReal, tax_scale_rate_1, Real, 0, Null, 0.12) \
    X(OptInt, tax_scale_deduction, Integer, 0, Null, 3600) \
    X(OptReal, tax_scale_rate_2, Real, 0, Null, 0.32) \
    X(OptReal, tax_linear_rate, Real, 0, Null, 0.19) \
    X(OptInt, solidarity_levy_limit, Integer, 0, Null, 1000000) \
    X(OptReal, solidarity_levy_rate, Real, 0, Null, 0.04) \
    X(QDateTime, activity_start_date, DateTime, 0, Null, ) \
    X(QString, voivodeship, Text, 36, Null, ) \
    X(QString, county, Text, 36, Null, ) \
    X(QString, jpk_declared_surplus, Text, 0, Null, ) \
    X(QString, smtp_host, Text, 255, Null, ) \
    X(OptInt, smtp_port, Integer, 0, Null, ) \
    X(QString, smtp_security, Text, 10, Null, "STARTTLS") \
    X(QString, smtp_user, Text, 255, Null, ) \
    X(QString, smtp_password, Text, 1000, Null, ) \
    X(QString, mail_from, Text, 255, Null, ) \
    X(QString, mail_subject, Text, 255, Null, ) \
    X(QString, mail_text, Text, 4000, Null, )

// `kind`: the RateKind code (logic/rate_kind.h); the name is only a label.
#define TARVALO_VAT_RATE_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(QString, name, Text, 50, Null, ) \
    X(OptReal, rate, Real, 0, Null, ) \
    X(QString, kind, Text, 10, Null, ) \
    X(bool, is_hidden, Boolean, 0, Null, false)

// Rates are fractions here too. An invoice item keeps the rate itself in `lump_sum_rate` and not
// the id of a row of this table, so nothing in an item refers back to it.
#define TARVALO_LUMP_SUM_RATE_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(QString, name, Text, 50, Null, ) \
    X(OptReal, rate, Real, 0, Null, )

// Only `name` is required. `nip` and `regon` are text and not numbers, which keeps any leading
// zeros. `country_code` is given size 3 here but 10 in the company's record, so a value that fits
// there may be too long for this column. A new contractor counts as a Polish VAT payer and as a
// firm until the flags say otherwise.
#define TARVALO_CONTRACTOR_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(QString, nip, Text, 10, Null, ) \
    X(QString, regon, Text, 14, Null, ) \
    X(QString, name, Text, 255, NotNull, ) \
    X(QString, address, Text, 255, Null, ) \
    X(QString, city, Text, 100, Null, ) \
    X(QString, postal_code, Text, 10, Null, ) \
    X(QString, phone, Text, 20, Null, ) \
    X(QString, email, Text, 100, Null, ) \
    X(QString, country, Text, 100, Null, "Polska") \
    X(QString, country_code, Text, 3, Null, "PL") \
    X(bool, is_vat_payer, Boolean, 0, Null, true) \
    X(bool, is_vat_ue, Boolean, 0, Null, false) \
    X(bool, is_person, Boolean, 0, Null, false) \
    X(QString, mf_status, Text, 100, Null, )

// `net_price` is a plain double because its column is NotNull; the other prices are optional and
// can tell "no price" from 0.0. A new product has the rate 0.23, that is 23 percent, but no
// `vat_rate_name`, so code that goes by the name must set it as well.
#define TARVALO_PRODUCT_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(QString, name, Text, 255, NotNull, ) \
    X(QString, sku, Text, 50, Null, ) \
    X(QString, pkwiu, Text, 20, Null, ) \
    X(QString, gtu, Text, 10, Null, ) \
    X(QString, unit, Text, 20, Null, "szt.") \
    X(OptReal, purchase_net_price, Real, 0, Null, 0.0) \
    X(double, net_price, Real, 0, NotNull, 0.0) \
    X(OptReal, gross_price, Real, 0, Null, 0.0) \
    X(OptReal, vat_rate, Real, 0, Null, 0.23) \
    X(bool, is_gross_mode, Boolean, 0, Null, false) \
    X(QString, vat_rate_name, Text, 20, Null, )

// The dates start null, and `new_record()` fills only the issue and sale dates. The currency
// starts as PLN with the rate 1.0, so both must be changed together for a foreign one.
// `environment` starts as "test" even though a new company record starts with `ksef_environment`
// "prod"; the two fields are not linked here. The snapshots hold seller and buyer as JSON inside
// the invoice, apart from the `contractor_id` link. `ksef_xml`, `upo_xml` and `bank_accounts` are
// Text with size 0, unlike the short texts around them.
#define TARVALO_INVOICE_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(QString, number, Text, 50, NotNull, ) \
    X(std::optional<InvoiceCategory>, category, Enum, 0, Null, InvoiceCategory::SALES) \
    X(std::optional<InvoiceType>, type, Enum, 0, Null, InvoiceType::VAT) \
    X(std::optional<TaxSystem>, tax_system, Enum, 0, Null, TaxSystem::RYCZALT) \
    X(OptInt, contractor_id, ForeignKey, 0, Null, ) \
    X(QDateTime, date_issue, DateTime, 0, Null, ) \
    X(QDateTime, date_sale, DateTime, 0, Null, ) \
    X(QString, place_of_issue, Text, 100, Null, ) \
    X(QString, payment_method, Text, 50, Null, "Przelew") \
    X(QString, price_type, Text, 10, Null, "NET") \
    X(OptInt, sequence_year, Integer, 0, Null, ) \
    X(OptInt, sequence_month, Integer, 0, Null, ) \
    X(OptInt, sequence_number, Integer, 0, Null, ) \
    X(bool, number_outside_sequence, Boolean, 0, Null, false) \
    X(QDateTime, payment_deadline, DateTime, 0, Null, ) \
    X(QString, bank_account_number, Text, 100, Null, ) \
    X(QString, currency, Text, 3, Null, "PLN") \
    X(OptReal, currency_rate, Real, 0, Null, 1.0) \
    X(QDateTime, currency_date, DateTime, 0, Null, ) \
    X(OptReal, total_net, Real, 0, Null, 0.0) \
    X(OptReal, total_gross, Real, 0, Null, 0.0) \
    X(bool, is_paid, Boolean, 0, Null, false) \
    X(OptReal, paid_amount, Real, 0, Null, 0.0) \
    X(QDateTime, paid_date, DateTime, 0, Null, ) \
    X(OptInt, parent_id, ForeignKey, 0, Null, ) \
    X(QString, correction_reason, Text, 500, Null, ) \
    X(OptInt, correction_type, Integer, 0, Null, ) \
    X(QString, related_invoice_number, Text, 100, Null, ) \
    X(QString, related_ksef_number, Text, 100, Null, ) \
    X(QString, notes, Text, 1000, Null, ) \
    X(QString, ksef_number, Text, 100, Null, ) \
    X(QString, ksef_xml, Text, 0, Null, ) \
    X(QString, environment, Text, 10, Null, "test") \
    X(bool, is_sent_to_ksef, Boolean, 0, Null, false) \
    X(QDateTime, upo_datum, DateTime, 0, Null, ) \
    X(QString, upo_url, Text, 500, Null, ) \
    X(QString, upo_xml, Text, 0, Null, ) \
    X(bool, is_cash_accounting, Boolean, 0, Null, false) \
    X(bool, is_self_billing, Boolean, 0, Null, false) \
    X(bool, is_reverse_charge, Boolean, 0, Null, false) \
    X(bool, is_split_payment, Boolean, 0, Null, false) \
    X(bool, is_new_transport_intra, Boolean, 0, Null, false) \
    X(bool, excise_duty_refund, Boolean, 0, Null, false) \
    X(bool, is_simplified, Boolean, 0, Null, false) \
    X(bool, is_fp, Boolean, 0, Null, false) \
    X(bool, is_tp, Boolean, 0, Null, false) \
    X(bool, is_exempt, Boolean, 0, Null, false) \
    X(QString, exemption_basis_type, Text, 20, Null, ) \
    X(QString, exemption_basis, Text, 255, Null, ) \
    X(QString, margin_procedure_type, Text, 20, Null, ) \
    X(QDateTime, date_period_start, DateTime, 0, Null, ) \
    X(QDateTime, date_period_end, DateTime, 0, Null, ) \
    X(OptJson, seller_snapshot, Json, 0, Null, ) \
    X(OptJson, buyer_snapshot, Json, 0, Null, ) \
    X(QString, transaction_order_number, Text, 100, Null, ) \
    X(QDateTime, transaction_order_date, DateTime, 0, Null, ) \
    X(QString, transaction_contract_number, Text, 100, Null, ) \
    X(QDateTime, transaction_contract_date, DateTime, 0, Null, ) \
    X(QString, bank_accounts, Text, 0, Null, ) \
    X(bool, has_attachment, Boolean, 0, Null, false) \
    X(QString, ksef_session_reference, Text, 100, Null, ) \
    X(QString, ksef_invoice_reference, Text, 100, Null, ) \
    X(QDateTime, receipt_date, DateTime, 0, Null, ) \
    X(QString, currency_table_number, Text, 50, Null, ) \
    X(bool, is_triangular, Boolean, 0, Null, false) \
    X(OptInt, new_vehicle_line, Integer, 0, Null, ) \
    X(QDateTime, new_vehicle_first_use, DateTime, 0, Null, ) \
    X(QString, new_vehicle_kind, Text, 10, Null, ) \
    X(QString, new_vehicle_usage, Text, 50, Null, ) \
    X(QString, new_vehicle_number, Text, 50, Null, ) \
    X(bool, new_vehicle_art_42_5, Boolean, 0, Null, false) \
    X(OptInt, correction_effect, Integer, 0, Null, ) \
    X(QDateTime, tax_point_date, DateTime, 0, Null, ) \
    X(QDateTime, correction_effect_date, DateTime, 0, Null, )

// Name, codes, unit and rate are held in the item itself and no column refers to a product, so
// editing a product does not reach items through this table. `net_price` and `gross_value` are
// always present, whereas `gross_price` and `net_value` start null, which a reader must tell apart
// from a real 0.0. `corrected_item_id` is a plain Integer and not a ForeignKey, so it is not
// marked as a reference. `index` starts at 1, so later items need their own number set.
#define TARVALO_INVOICE_ITEM_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(OptInt, invoice_id, ForeignKey, 0, Null, ) \
    X(OptInt, index, Integer, 0, Null, 1) \
    X(QString, product_name, Text, 255, Null, ) \
    X(QString, sku, Text, 50, Null, ) \
    X(QString, pkwiu, Text, 20, Null, ) \
    X(QString, gtu, Text, 10, Null, ) \
    X(OptReal, quantity, Real, 0, Null, 1.0) \
    X(QString, unit, Text, 20, Null, "szt.") \
    X(double, net_price, Real, 0, NotNull, 0.0) \
    X(OptReal, vat_rate, Real, 0, Null, 0.23) \
    X(QString, vat_rate_name, Text, 20, Null, ) \
    X(OptReal, lump_sum_rate, Real, 0, Null, ) \
    X(double, gross_value, Real, 0, NotNull, 0.0) \
    X(QString, description_key, Text, 255, Null, ) \
    X(QString, description_value, Text, 255, Null, ) \
    X(QString, vat_rate_kind, Text, 10, Null, ) \
    X(OptReal, gross_price, Real, 0, Null, ) \
    X(OptReal, net_value, Real, 0, Null, ) \
    X(OptInt, corrected_item_id, Integer, 0, Null, )

#define TARVALO_PAYMENT_BREAKDOWN_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(OptInt, invoice_id, ForeignKey, 0, Null, ) \
    X(QString, payment_method, Text, 50, Null, ) \
    X(OptReal, amount, Real, 0, Null, 0.0) \
    X(QDateTime, payment_deadline, DateTime, 0, Null, )

// A payment received (or refund paid back) on an invoice, on its own day: the
// invoice's paid amount and paid date are the sum and the latest day of these.
// `from_editor`: written from the editor's payment tab (paid at once, or the
// "paid in full" box) and rewritten by each save of the invoice; the others were
// booked on the settlements screen or by `pay`, and an edit keeps them.
#define TARVALO_PAYMENT_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(OptInt, invoice_id, ForeignKey, 0, NotNull, ) \
    X(QDateTime, payment_date, DateTime, 0, Null, ) \
    X(OptReal, amount, Real, 0, NotNull, 0.0) \
    X(QString, method, Text, 50, Null, ) \
    X(QString, note, Text, 255, Null, ) \
    X(bool, from_editor, Boolean, 0, Null, false)

// One entry of an imported bank statement, kept so that a statement imported
// again adds nothing (`fingerprint`: the account and the bank's reference), with
// the settlement it was matched to and, once confirmed, the payment rows it booked.
// `allocations`: "root_id:grosze;..." of the threads it pays (a refund negative).
#define TARVALO_BANK_ENTRY_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(QString, fingerprint, Text, 400, NotNull, ) \
    X(QString, statement_account, Text, 40, Null, ) \
    X(QString, bank_ref, Text, 100, Null, ) \
    X(QDateTime, booked_date, DateTime, 0, Null, ) \
    X(OptInt, amount_grosze, Integer, 0, NotNull, 0) \
    X(QString, currency, Text, 3, Null, "PLN") \
    X(QString, counterparty, Text, 255, Null, ) \
    X(QString, counterparty_account, Text, 40, Null, ) \
    X(QString, title, Text, 1000, Null, ) \
    X(QString, match_state, Text, 20, Null, ) \
    X(QString, allocations, Text, 1000, Null, ) \
    X(QString, payment_ids, Text, 200, Null, )

// A sales invoice issued again every month, quarter or year (recurring/schedule.h):
// `next_date` the next issue date; `remaining_count` null for no count;
// `issue_at_once`: issued when due without asking, else offered as a draft.
#define TARVALO_RECURRING_INVOICE_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(OptInt, source_invoice_id, Integer, 0, NotNull, 0) \
    X(QString, frequency, Text, 20, NotNull, "miesiecznie") \
    X(OptInt, day_of_month, Integer, 0, NotNull, 1) \
    X(QDateTime, next_date, DateTime, 0, Null, ) \
    X(QDateTime, end_date, DateTime, 0, Null, ) \
    X(OptInt, remaining_count, Integer, 0, Null, ) \
    X(bool, issue_at_once, Boolean, 0, Null, false) \
    X(OptInt, last_invoice_id, Integer, 0, Null, )

// One e-mail sent with an invoice: when, to whom and under which subject.
#define TARVALO_EMAIL_LOG_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(OptInt, invoice_id, ForeignKey, 0, NotNull, ) \
    X(QDateTime, sent_at, DateTime, 0, Null, ) \
    X(QString, recipient, Text, 255, Null, ) \
    X(QString, subject, Text, 255, Null, )

// Every permission starts false, so a new user may do none of these things until a flag is set.
// `username` is NotNull without a default and has to be filled; `password_hash` may stay null.
#define TARVALO_USER_COLUMNS(X) \
    X(qint64, id, Key, 0, NotNull, 0) \
    X(QString, username, Text, 50, NotNull, ) \
    X(QString, password_hash, Text, 100, Null, ) \
    X(bool, perm_send_ksef, Boolean, 0, Null, false) \
    X(bool, perm_receive_ksef, Boolean, 0, Null, false) \
    X(bool, perm_settlements, Boolean, 0, Null, false) \
    X(bool, perm_declarations, Boolean, 0, Null, false) \
    X(bool, perm_settings, Boolean, 0, Null, false)

// Keeps the type, name and default and ignores the rest. `X(OptReal, vat_rate, Real, 0, Null,
// 0.23)` becomes `OptReal vat_rate{0.23};`, and an entry without a default becomes `T n{};`, which
// gives an empty optional, a null string or date, or false. The null rule plays no part here, so a
// NotNull column does not guarantee that the field starts with a value.
#define TARVALO_FIELD(T, n, k, w, nl, ...) T n{__VA_ARGS__};

// Fields stand in list order, so reordering a list also changes the order of the struct's members
// and of its column descriptors.
struct NumberingSetting { TARVALO_NUMBERING_SETTING_COLUMNS(TARVALO_FIELD) };
struct CompanyConfig { TARVALO_COMPANY_CONFIG_COLUMNS(TARVALO_FIELD) };
struct VatRate { TARVALO_VAT_RATE_COLUMNS(TARVALO_FIELD) };
struct LumpSumRate { TARVALO_LUMP_SUM_RATE_COLUMNS(TARVALO_FIELD) };
// The whole name is kept in one column; the first and last name are worked out on each call and
// never stored.
struct Contractor {
    TARVALO_CONTRACTOR_COLUMNS(TARVALO_FIELD)
    // (first name, last name): the trimmed name split at its first blank.
    std::pair<QString, QString> person_name_parts() const;
};
struct Product { TARVALO_PRODUCT_COLUMNS(TARVALO_FIELD) };
// A default-built invoice already has a category, type and tax system, but no number, although
// that column is NotNull.
struct Invoice {
    TARVALO_INVOICE_COLUMNS(TARVALO_FIELD)
    // A new invoice, issued and sold now. A plain Invoice is what a row is read
    // into, so it leaves the clock alone and its dates null.
    static Invoice new_record();
};
// `invoice_id` starts empty and may be null in the table, so nothing here forces an item to belong
// to an invoice; the code that saves it has to set the link.
struct InvoiceItem { TARVALO_INVOICE_ITEM_COLUMNS(TARVALO_FIELD) };
struct InvoicePaymentBreakdown { TARVALO_PAYMENT_BREAKDOWN_COLUMNS(TARVALO_FIELD) };
// An invoice can have several of these: 100.00 on 3 March and 50.00 on 10 March make a paid amount
// of 150.00 and a paid date of 10 March. After rows are added or removed the invoice's own fields
// must be brought into line, as nothing in this struct does it. `invoice_id` has to be set before
// storing.
struct Payment { TARVALO_PAYMENT_COLUMNS(TARVALO_FIELD) };
// The amount is a whole number of grosze, so 12.34 is held as 1234 and can be compared exactly,
// while payments and invoices use doubles in full units. An `allocations` text of
// "12:5000;15:-1200" assigns 50.00 to thread 12 and a refund of 12.00 to thread 15.
struct BankEntry { TARVALO_BANK_ENTRY_COLUMNS(TARVALO_FIELD) };
// A null `remaining_count` means there is no count, so it must not be treated as 0.
// `source_invoice_id` starts as 0, which is a value and not null, and therefore meets the NotNull
// rule before a real invoice has been chosen.
struct RecurringInvoice { TARVALO_RECURRING_INVOICE_COLUMNS(TARVALO_FIELD) };
// Sending the same invoice twice makes two rows, so `invoice_id` does not identify a single entry.
struct EmailLog { TARVALO_EMAIL_LOG_COLUMNS(TARVALO_FIELD) };
struct User { TARVALO_USER_COLUMNS(TARVALO_FIELD) };

// Ties a record to its table name and declares `columns()`, whose body comes from
// TARVALO_DEFINE_TABLE in models.cpp. A record declared here but not defined there compiles and
// then fails to link as soon as its columns are used. The specialization must be seen before any
// code uses Table<R> for that record.
#define TARVALO_DECLARE_TABLE(R, table_name)                    \
    template <> struct Table<R> {                               \
        static constexpr const char *name = table_name;         \
        static const std::vector<Column<R>> &columns();         \
    };

// These names are the ones in existing database files, so renaming one here cuts the program off
// from the rows stored under the old name. "invoices" and "company_config" are also the tables a
// backup must contain to be accepted for a restore. A new record needs a line here, a column list,
// a struct, and its wrapper and definition in models.cpp.
TARVALO_DECLARE_TABLE(NumberingSetting, "numbering_settings")
TARVALO_DECLARE_TABLE(CompanyConfig, "company_config")
TARVALO_DECLARE_TABLE(VatRate, "vat_rates")
TARVALO_DECLARE_TABLE(LumpSumRate, "lump_sum_rates")
TARVALO_DECLARE_TABLE(Contractor, "contractors")
TARVALO_DECLARE_TABLE(Product, "products")
TARVALO_DECLARE_TABLE(Invoice, "invoices")
TARVALO_DECLARE_TABLE(InvoiceItem, "invoice_items")
TARVALO_DECLARE_TABLE(InvoicePaymentBreakdown, "invoice_payment_breakdowns")
TARVALO_DECLARE_TABLE(Payment, "payments")
TARVALO_DECLARE_TABLE(BankEntry, "bank_entries")
TARVALO_DECLARE_TABLE(RecurringInvoice, "recurring_invoices")
TARVALO_DECLARE_TABLE(EmailLog, "email_log")
TARVALO_DECLARE_TABLE(User, "users")

// When a correction takes effect, by the codes of FA(3) TypKorekty (stored in
// `correction_effect`; the older `correction_type` numbered 1 and 2 the other
// way round and is no longer read).
enum CorrectionEffect : int {
    // The numbers are stored in rows, so they must not be changed. For a March invoice corrected
    // in May, 1 puts the effect in March and 2 in May. The enum is unscoped, so its values compare
    // directly with the optional integer `correction_effect`, whose null matches none of them.
    kEffectAtCorrectedInvoice = 1,  // in the corrected invoice's period (an error from the start)
    kEffectAtCorrection = 2,        // in the correction's period (terms changed afterwards)
    // This code needs `correction_effect_date` as well; that field starts null and nothing in the
    // record ties the two together.
    kEffectAtOtherDate = 3,         // at `correction_effect_date`
};

// Label of the payment method of an invoice paid by several methods.
inline const QString kMixedPaymentLabel = QStringLiteral("Mieszana (Wiele metod)");

// Rate families by name: "zw" is the exemption, "oo"/"np"/"np."/"odwrotne
// obciążenie" the reverse-charge family (compared in lower case).
bool is_exempt_rate_name(const QString &name);
// No name belongs to both families. Blanks are not trimmed, so a name with a space at either end
// matches neither.
bool is_reverse_charge_rate_name(const QString &name);

}  // namespace tarvalo
