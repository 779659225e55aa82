// tarvalo-cli settlements | pay | transfer: the settlement threads, a payment
// booked through the same checks as the payment dialog, and the transfer data
// with the bank payment code.
#include "cli/cli_session.h"
#include "logic/bank_account.h"
#include "logic/clock.h"
#include "cli/command.h"
#include "logic/json_list.h"
#include "database/values.h"
#include "logic/money.h"
#include "settlements/payments.h"
#include "settlements/settlement_payment.h"
#include "settlements/settlement_thread.h"
#include "settlements/settlement_transfer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvalo::cli {
namespace {
// An option that was not given comes back as an invalid QDate, while text that is no date throws,
// so an invalid result means only "absent". The pattern needs two-digit months and days:
// "2024-02-05" is read, "2024-2-5" and "2024-02-30" are refused.
QDate date_option(const Args &args, const QString &name) {
    const auto text = args.option(name);
    if (!text) return {};
    const QDate d = QDate::fromString(*text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) throw UsageError(QStringLiteral("Nieprawidłowa data w %1: %2 (oczekiwano RRRR-MM-DD)").arg(name, *text));
    return d;
}

// Shared by pay, payments and transfer. Text that is not wholly a number, such as "12a", or that
// overflows 64 bits clears `ok`; zero and negative numbers parse but are refused too, so callers
// get an id of at least 1.
qint64 invoice_option(const Args &args) {
    bool ok = false;
    const qint64 id = args.required(QStringLiteral("--invoice")).toLongLong(&ok);
    if (!ok || id <= 0) throw UsageError(QStringLiteral("--invoice wymaga liczbowego identyfikatora dokumentu"));
    return id;
}

// Amounts as the screen shows them: two decimals, a point.
QJsonValue money(double v) { return QJsonValue(format_money(v)); }

// Used for the list and for the answers of pay and payment-remove, so a script reads the same
// shape from all three. The status is taken once, so "remaining" and "status" below come from the
// same calculation.
QJsonObject thread_json(const SettlementThread &t) {
    const SettlementStatus st = t.status();
    QJsonArray docs;
    for (const Invoice &d : t.documents) {
        // These are the document's own stored amounts, with a null counted as 0.0; the "due" and
        // "paid" further down are the totals of the whole thread.
        docs.append(QJsonObject{{QStringLiteral("id"), d.id},
                                {QStringLiteral("number"), d.number},
                                {QStringLiteral("gross"), money(d.total_gross.value_or(0.0))},
                                {QStringLiteral("paid"), money(d.paid_amount.value_or(0.0))}});
    }
    // No key is left out when data is missing: a thread without a contractor gets "Brak" and one
    // without a valid deadline gets an empty string. QJsonObject keeps its keys sorted, so the
    // order written here is not the order printed.
    return QJsonObject{{QStringLiteral("root_id"), t.root.id},
                       {QStringLiteral("type"), settlement_type_text(t.root)},
                       {QStringLiteral("number"), t.root.number},
                       {QStringLiteral("counterparty"), t.contractor ? t.contractor->name : QStringLiteral("Brak")},
                       {QStringLiteral("deadline"), t.root.payment_deadline.isValid()
                                                         ? t.root.payment_deadline.date().toString(Qt::ISODate)
                                                         : QString()},
                       {QStringLiteral("currency"), t.root.currency},
                       {QStringLiteral("due"), money(t.due())},
                       {QStringLiteral("paid"), money(t.paid())},
                       {QStringLiteral("remaining"), money(st.remaining)},
                       {QStringLiteral("status"), st.text()},
                       {QStringLiteral("documents"), docs}};
}

int run_settlements(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--status"), QStringLiteral("--type")});
    args.expect_positional(0, 0);
    // Both dates may stay invalid here, which is how the filter is told that a bound was not
    // given.
    SettlementFilter f;
    f.from = date_option(args, QStringLiteral("--from"));
    f.to = date_option(args, QStringLiteral("--to"));
    f.status = args.option(QStringLiteral("--status")).value_or(QStringLiteral("Wszystkie"));
    f.type = args.option(QStringLiteral("--type")).value_or(QStringLiteral("Wszystkie"));
    // The texts are compared exactly, case included: "Zakup" passes, "zakup" does not. "Wszystkie"
    // has to stay in both lists, because it is the default set above and would otherwise be
    // refused when the option is absent.
    const QStringList statuses{"Wszystkie", "Opłacone", "Nieopłacone", "Częściowo"};
    const QStringList types{"Wszystkie", "Sprzedaż", "Zakup", "Podatek", "Inne"};
    if (!statuses.contains(f.status)) throw UsageError(QStringLiteral("Nieznany status: %1 (%2)").arg(f.status, statuses.join(", ")));
    if (!types.contains(f.type)) throw UsageError(QStringLiteral("Nieznany typ: %1 (%2)").arg(f.type, types.join(", ")));
    // Opened only after the options have been checked, so a wrong command line ends in a
    // UsageError before the database is touched.
    Session s = open_existing_database();
    // Written thread by thread as the threads are read.
    JsonListWriter list(ctx.out);
    each_settlement_thread(s, f, [&list](SettlementThread &&t) { list.add(thread_json(t)); });
    // Has to follow the last add(); it also runs when no thread matched the filter.
    list.finish();
    return 0;
}

// A payment tied to no document shows invoice_id 0, which cannot be mistaken for a real one, as
// the commands here accept only ids above zero.
QJsonObject payment_json(const Payment &p) {
    return QJsonObject{{QStringLiteral("id"), p.id},
                       {QStringLiteral("invoice_id"), p.invoice_id.value_or(0)},
                       {QStringLiteral("date"), p.payment_date.isValid() ? p.payment_date.date().toString(Qt::ISODate)
                                                                         : QString()},
                       {QStringLiteral("amount"), money(p.amount.value_or(0.0))},
                       {QStringLiteral("method"), p.method},
                       {QStringLiteral("note"), p.note},
                       {QStringLiteral("from_editor"), p.from_editor}};
}

int run_pay(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--invoice"), QStringLiteral("--amount"), QStringLiteral("--date"),
                     QStringLiteral("--method"), QStringLiteral("--note")});
    args.expect_positional(0, 0);
    const qint64 id = invoice_option(args);
    const QString amount = args.required(QStringLiteral("--amount"));
    // The parsed value is only tested and then dropped: register_thread_payment gets the text as
    // typed. Testing here turns an unreadable amount into a usage error (exit code 2) before the
    // database is opened, while a refusal by the booking itself ends with exit code 1.
    if (!read_payment_amount(amount)) throw UsageError(QStringLiteral("Nieprawidłowa kwota: %1").arg(amount));
    QDate date = date_option(args, QStringLiteral("--date"));
    // A malformed --date has already thrown in date_option, so today's date stands in only for an
    // option that was not given.
    if (!date.isValid()) date = tarvalo::clock::today();
    Session s = open_existing_database();
    try {
        register_thread_payment(s, id, amount, date, args.option(QStringLiteral("--method")).value_or(QString()),
                                args.option(QStringLiteral("--note")).value_or(QString()));
        // Reached only when the booking did not throw; a refused payment skips the commit and
        // leaves through the handler below.
        s.commit();
    } catch (const SettlementError &e) {
        throw CommandError(e.text());
    }
    // Read again after the commit, so the printed paid and remaining amounts include the new
    // payment.
    const auto t = load_settlement_thread(s, id);
    ctx.out << QString::fromUtf8(QJsonDocument(thread_json(*t)).toJson(QJsonDocument::Indented));
    return 0;
}

// The payment rows of a thread (any of its documents), by day.
int run_payments(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--invoice")});
    args.expect_positional(0, 0);
    const qint64 id = invoice_option(args);
    Session s = open_existing_database();
    const auto thread = load_settlement_thread(s, id);
    if (!thread) throw CommandError(QStringLiteral("Nie znaleziono dokumentu o ID %1").arg(id));
    // A payment row belongs to one document, so the ids of the whole thread are gathered first.
    // With documents 12 and 15 in one thread, "--invoice 12" also asks for the payments of 15.
    QList<qint64> ids;
    for (const Invoice &d : thread->documents) ids << d.id;
    QJsonArray out;
    for (const Payment &p : payments_of(s, ids)) out.append(payment_json(p));
    ctx.out << QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Indented));
    return 0;
}

int run_payment_remove(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--id")});
    args.expect_positional(0, 0);
    bool ok = false;
    const qint64 id = args.required(QStringLiteral("--id")).toLongLong(&ok);
    if (!ok || id <= 0) throw UsageError(QStringLiteral("--id wymaga liczbowego identyfikatora wpłaty"));
    Session s = open_existing_database();
    // Declared outside the try block because the removed row is still needed after the commit, to
    // find the thread it belonged to.
    std::optional<Payment> removed;
    try {
        removed = remove_thread_payment(s, id);
        // This CommandError is not a PaymentRowError, so it passes the handler below unchanged,
        // and the commit is skipped.
        if (!removed) throw CommandError(QStringLiteral("Nie znaleziono wpłaty o ID %1").arg(id));
        s.commit();
    } catch (const PaymentRowError &e) {
        throw CommandError(e.text());
    }
    // The row is gone by now, so its document id comes from the copy returned by the removal. If
    // no thread is found for it, nothing is printed, but the exit code is still 0 because the
    // removal is committed.
    const auto t = load_settlement_thread(s, removed->invoice_id.value_or(0));
    if (t) ctx.out << QString::fromUtf8(QJsonDocument(thread_json(*t)).toJson(QJsonDocument::Indented));
    return 0;
}

// The electronic form for scripts (26 digits, an IBAN without blanks); an account that does not check as stored.
QString account_number(const QString &shown) {
    // The validity check decides which form is returned, so a caller gets the stored text back
    // rather than an error when the number does not check.
    const BankAccount a = read_bank_account(shown);
    return a.valid() ? a.number : shown;
}

int run_transfer(Context &ctx, const QStringList &argv) {
    Args args(argv, {QStringLiteral("--invoice")});
    args.expect_positional(0, 0);
    const qint64 id = invoice_option(args);
    Session s = open_existing_database();
    const auto thread = load_settlement_thread(s, id);
    if (!thread) throw CommandError(QStringLiteral("Nie znaleziono dokumentu o ID %1").arg(id));
    // The transfer is worked out from the thread and the company's settings. The command only
    // reads, so there is no commit.
    const TransferData d = transfer_data(*thread, s.first<CompanyConfig>());
    // The code is built from the account as stored; only the "account" key below goes through
    // account_number.
    const BankQr qr = bank_qr(d, d.account);
    QJsonObject o{{QStringLiteral("recipient"), d.recipient},   {QStringLiteral("address"), d.address},
                  {QStringLiteral("account"), account_number(d.account)},       {QStringLiteral("title"), d.title},
                  {QStringLiteral("remaining"), money(d.remaining)}, {QStringLiteral("currency"), d.currency},
                  {QStringLiteral("split_payment"), d.split_payment}};
    // These keys exist only for a split payment, so a reader of the JSON should test
    // "split_payment" before using them.
    if (d.split_payment) {
        o.insert(QStringLiteral("net_part"), money(d.net_part));
        o.insert(QStringLiteral("vat_part"), money(d.vat_part));
        o.insert(QStringLiteral("split_payment_message"),
                 QJsonObject{{QStringLiteral("vat"), money(d.split.vat)},
                             {QStringLiteral("nip"), d.split.nip},
                             {QStringLiteral("invoice"), d.split.invoice},
                             {QStringLiteral("text"), d.split.text},
                             {QStringLiteral("message"), d.split.message()}});
    }
    if (d.tax_transfer) o.insert(QStringLiteral("tax_identifier"), d.recipient_nip);
    // Exactly one of the two keys is written, chosen by whether there is a code text. A refused
    // code is no failure of the command: the other transfer data is still printed and the exit
    // code stays 0.
    if (qr.text.isEmpty()) o.insert(QStringLiteral("bank_qr_refusal"), qr.refusal);
    else o.insert(QStringLiteral("bank_qr"), qr.text);
    ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
    return 0;
}

// Constructing each Registrar adds its command to the register, with no call from elsewhere.
// Objects in one source file are constructed in the order they are defined, so the numbers in
// their names have no effect.
const Registrar reg1({QStringLiteral("settlements"),
                      QStringLiteral("settlements [--from D] [--to D] [--type T] [--status S]  — rozrachunki (JSON)"),
                      run_settlements});
const Registrar reg2({QStringLiteral("pay"),
                      QStringLiteral("pay --invoice ID --amount KWOTA [--date D] [--method M] [--note T]  — rejestruje "
                                     "wpłatę lub zwrot"),
                      run_pay});
const Registrar reg4({QStringLiteral("payments"),
                      QStringLiteral("payments --invoice ID  — wpłaty i zwroty rozrachunku (JSON)"), run_payments});
const Registrar reg5({QStringLiteral("payment-remove"),
                      QStringLiteral("payment-remove --id ID  — usuwa wpłatę lub zwrot"), run_payment_remove});
const Registrar reg3({QStringLiteral("transfer"),
                      QStringLiteral("transfer --invoice ID  — dane do przelewu i kod płatności (JSON)"), run_transfer});
}  // namespace
}  // namespace tarvalo::cli
