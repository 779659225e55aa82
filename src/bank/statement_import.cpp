/*
 * Stores the entries of a statement, each with a proposal of the invoices it pays, and books
 * payments for them. Every entry gets a fingerprint first; one already in the database is returned
 * as stored, and a new one is matched against the open threads, inserted and, if asked and certain
 * enough, confirmed. Confirming by hand goes through the same confirm_entry, with allocations that
 * may come from the document numbers a user typed. A filled payment_ids column is what marks an
 * entry as booked throughout.
 */
#include "bank/statement_import.h"

#include "logic/clock.h"
#include "logic/money.h"
#include "settlements/settlement_payment.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>

namespace tarvalo::bank {
namespace {

// The key that makes an entry the same one when a statement comes again: the
// account and the bank's reference, or (a bank that gives none) what the entry
// says, counted within the file so that two equal transfers stay two.
QString fingerprint(const QString &account, const StatementEntry &e, QHash<QString, int> &seen) {
    // Only digits are kept, so the same account written with or without spaces or "PL" gives the
    // same key.
    const QString base = account_digits(account) + QLatin1Char('|');
    if (!e.bank_ref.isEmpty()) return base + QStringLiteral("ref:") + e.bank_ref;
    const QString what = QStringList{e.booked.toString(Qt::ISODate), QString::number(e.amount_grosze),
                                     account_digits(e.counterparty_account), e.counterparty, e.title}
                             .join(QLatin1Char('|'));
    const QByteArray hash = QCryptographicHash::hash(what.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    // Two equal transfers in one file end in "#1" and "#2". Reading the file again counts them the
    // same way, so both are found as stored.
    const int n = ++seen[QString::fromLatin1(hash)];
    return base + QStringLiteral("sha:%1#%2").arg(QString::fromLatin1(hash)).arg(n);
}

// Accounts from which contractors paid before: those of entries already booked.
QHash<QString, qint64> known_accounts(Session &s) {
    QHash<QString, qint64> out;
    QSqlQuery q = s.query(QStringLiteral(
        "SELECT b.counterparty_account, b.allocations FROM bank_entries b WHERE b.payment_ids IS NOT NULL "
        "AND b.payment_ids <> '' AND b.counterparty_account IS NOT NULL AND b.counterparty_account <> ''"));
    QHash<QString, qint64> root_of;
    while (q.next()) {
        const std::vector<Allocation> a = allocations_from_text(q.value(1).toString());
        // The last 26 digits are the key, the same form in which propose looks the payer up. The
        // first allocation stands for the whole entry.
        if (!a.empty()) root_of.insert(account_digits(q.value(0).toString()).right(26), a.front().root_id);
    }
    for (auto it = root_of.cbegin(); it != root_of.cend(); ++it) {
        const QVariant contractor = s.scalar(QStringLiteral("SELECT contractor_id FROM invoices WHERE id = ?"), {it.value()});
        // An invoice without a contractor leaves the account unknown.
        if (!contractor.isNull()) out.insert(it.key(), contractor.toLongLong());
    }
    return out;
}

QString amount_text(qint64 grosze) { return format_money(double(grosze) / 100.0); }

}  // namespace

int ImportResult::added() const {
    return int(std::count_if(entries.begin(), entries.end(), [](const ImportedEntry &e) { return !e.duplicate; }));
}
int ImportResult::duplicates() const { return int(entries.size()) - added(); }

ImportResult import_statement(Session &s, const Statement &statement, bool book_matched) {
    ImportResult result;
    if (statement.entries.empty()) return result;
    // The threads are loaded once for the whole file, so the range must cover the earliest and the
    // latest booking date; entries need not be in date order.
    QDate from = statement.entries.front().booked, to = from;
    for (const StatementEntry &e : statement.entries) {
        from = std::min(from, e.booked);
        to = std::max(to, e.booked);
    }
    const std::vector<OpenThread> threads = open_threads(s, from, to);
    const QHash<QString, qint64> accounts = known_accounts(s);
    QHash<QString, int> seen;
    // A working copy whose remaining amounts go down as entries are matched, without touching the
    // database.
    std::vector<OpenThread> open = threads;
    for (const StatementEntry &e : statement.entries) {
        ImportedEntry out;
        // Must run for every entry, stored ones too, since it moves the counter in `seen`;
        // skipping one would give the next equal transfer the wrong number.
        out.row.fingerprint = fingerprint(statement.account, e, seen);
        // For a stored entry the saved proposal is shown again and nothing is matched anew, so a
        // choice the user confirmed earlier stays as it is.
        if (auto stored = s.first<BankEntry>(QStringLiteral("fingerprint = ?"), {out.row.fingerprint})) {
            out.row = *stored;
            out.duplicate = true;
            out.booked = !stored->payment_ids.isEmpty();
            out.proposal.state = match_state_from_text(stored->match_state);
            out.proposal.allocations = allocations_from_text(stored->allocations);
            result.entries.push_back(std::move(out));
            continue;
        }
        out.proposal = propose(e, open, accounts);
        // What this entry pays is no longer open for the next one.
        for (const Allocation &a : out.proposal.allocations) {
            // With 10000 grosze open and 6000 paid by this entry, 4000 are left, and a later
            // transfer of 4000 can match the thread exactly. Refunds are negative on both sides,
            // so the subtraction holds for them too.
            for (OpenThread &t : open)
                if (t.root_id == a.root_id) t.remaining -= a.grosze;
        }
        BankEntry &r = out.row;
        r.statement_account = statement.account;
        r.bank_ref = e.bank_ref;
        r.booked_date = QDateTime(e.booked, QTime(0, 0));
        r.amount_grosze = e.amount_grosze;
        r.currency = e.currency;
        // The texts are cut for storage only; the fingerprint and the proposal were made from the
        // full ones.
        r.counterparty = e.counterparty.left(255);
        r.counterparty_account = e.counterparty_account.left(40);
        r.title = e.title.left(1000);
        r.match_state = match_state_text(out.proposal.state);
        r.allocations = allocations_text(out.proposal.allocations);
        // The insert comes before the booking because confirm_entry finds the row by its id.
        s.insert(r);
        if (book_matched && out.proposal.state == MatchState::Matched) {
            confirm_entry(s, r.id, out.proposal.allocations);
            out.booked = true;
            // confirm_entry updates the table with SQL, so `r` is stale until it is read again.
            r = *s.get<BankEntry>(r.id);
        }
        result.entries.push_back(std::move(out));
    }
    return result;
}

// All checks on the entry and the total come before the first payment is registered, so a refusal
// by them leaves nothing booked.
void confirm_entry(Session &s, qint64 entry_id, const std::vector<Allocation> &allocations) {
    const std::optional<BankEntry> entry = s.get<BankEntry>(entry_id);
    if (!entry) throw StatementError(QStringLiteral("Nie ma takiego wpisu wyciągu."));
    if (!entry->payment_ids.isEmpty())
        throw StatementError(QStringLiteral("Wpis wyciągu %1 jest już zaksięgowany.").arg(entry->bank_ref));
    if (allocations.empty()) throw StatementError(QStringLiteral("Wybierz dokument, który ta płatność rozlicza."));
    qint64 total = 0;
    for (const Allocation &a : allocations) total += a.grosze;
    const qint64 moved = std::llabs(entry->amount_grosze.value_or(0));
    // Less than the entry's amount is allowed: of 10000 grosze, 6000 may be booked, but 12000
    // throws. Signs are dropped because a payment to a supplier is negative on the entry and
    // positive on the thread.
    if (std::llabs(total) > moved)
        throw StatementError(QStringLiteral("Rozliczane kwoty (%1) przekraczają kwotę wpisu wyciągu (%2).")
                                 .arg(amount_text(std::llabs(total)), amount_text(moved)));
    const QString note = QStringLiteral("Wyciąg bankowy %1").arg(entry->bank_ref).trimmed().left(255);
    QStringList ids;
    for (const Allocation &a : allocations) {
        const Payment p = register_thread_payment(s, a.root_id, amount_text(a.grosze), entry->booked_date.date(),
                                                  QStringLiteral("Przelew"), note);
        ids << QString::number(p.id);
    }
    // The allocations really booked replace the proposal, and the state becomes "Dopasowane" even
    // if the user chose them by hand.
    s.exec(QStringLiteral("UPDATE bank_entries SET payment_ids = ?, allocations = ?, match_state = ? WHERE id = ?"),
           {ids.join(QLatin1Char(';')), allocations_text(allocations), match_state_text(MatchState::Matched), entry_id});
}

std::vector<Allocation> allocations_for_numbers(Session &s, const BankEntry &entry, const QStringList &numbers) {
    const QDate day = entry.booked_date.date();
    // open_threads goes back two more years by itself, so an entry of 2027-03-05 reaches invoices
    // from 2022-03-05. The end is today, since the invoice may be dated after the payment.
    const std::vector<OpenThread> threads = open_threads(s, day.addYears(-3), clock::today());
    std::vector<Allocation> out;
    qint64 rest = 0;
    bool first = true;
    for (const QString &typed : numbers) {
        const QString number = typed.trimmed();
        if (number.isEmpty()) continue;
        const OpenThread *found = nullptr;
        for (const OpenThread &t : threads) {
            for (const QString &n : t.numbers)
                if (n.compare(number, Qt::CaseInsensitive) == 0) found = &t;
            if (found) break;
        }
        if (!found) throw StatementError(QStringLiteral("Nie ma otwartego rozrachunku dokumentu %1.").arg(number));
        const qint64 amount = entry.amount_grosze.value_or(0);
        // The first thread found sets the sign for the whole list: a transfer of -10000 becomes
        // 10000 to spread over purchases.
        if (first) rest = found->category == InvoiceCategory::PURCHASE ? -amount : amount;
        first = false;
        // Compares addresses, not texts, so a number typed twice is not taken for the last one too
        // early.
        const bool last = &typed == &numbers.back();
        // For 10000 grosze and threads with 6000 and 3000 open, the first gets 6000 and the last
        // one the whole rest, 4000, even though that is more than it has open.
        const qint64 part = last || std::llabs(rest) <= std::llabs(found->remaining) ? rest : found->remaining;
        out.push_back({found->root_id, found->root_number, part});
        rest -= part;
        // Once the money is used up, the numbers that follow are not looked at.
        if (rest == 0) break;
    }
    if (out.empty()) throw StatementError(QStringLiteral("Wybierz dokument, który ta płatność rozlicza."));
    return out;
}

QStringList allocation_numbers(Session &s, const std::vector<Allocation> &allocations) {
    QStringList out;
    for (const Allocation &a : allocations) {
        // Allocations read back from the database carry no number, so it is fetched by the
        // thread's root id.
        if (!a.number.isEmpty()) {
            out << a.number;
            continue;
        }
        out << s.scalar(QStringLiteral("SELECT number FROM invoices WHERE id = ?"), {a.root_id}).toString();
    }
    return out;
}

std::vector<BankEntry> unbooked_entries(Session &s) {
    return s.select<BankEntry>(QStringLiteral("payment_ids IS NULL OR payment_ids = ''"), {},
                               QStringLiteral("booked_date DESC, id DESC"));
}

}  // namespace tarvalo::bank
