/*
 * Finds which open invoices a bank entry pays and says how sure the match is. open_threads loads
 * the unsettled sales and purchases as plain records in grosze, and propose tests an entry against
 * them without using the database. Evidence is tried from strongest to weakest: an invoice number
 * in the title, then the other party's account with the exact amount, then a tax number with the
 * exact amount. The texts for states and allocations made here are what the import stores, so each
 * writer and its reader must change together.
 */
#include "bank/statement_match.h"

#include "logic/tax_number.h"
#include "settlements/settlement_thread.h"

#include <QRegularExpression>
#include <cmath>

namespace tarvalo::bank {
namespace {

// The amount a thread would receive from the entry: money in pays a sale,
// money out pays a purchase; the other way round they are refunds.
qint64 booked_on(const OpenThread &t, const StatementEntry &e) {
    // A debit of -12300 on a purchase gives 12300, the same sign as what remains to be paid.
    return t.category == InvoiceCategory::PURCHASE ? -e.amount_grosze : e.amount_grosze;
}

// A negative remaining amount is money to give back, so only a refund fits it. Zero on either side
// fits nothing.
bool fits_direction(const OpenThread &t, qint64 booked) {
    return (booked > 0 && t.remaining > 0) || (booked < 0 && t.remaining < 0);
}

// A number as a pattern: its letters and digits as written, its separators as
// any separators or none, not part of a longer number.
QRegularExpression number_pattern(const QString &number) {
    // The checks at both ends keep "FV/1" from being found inside "FV/12" or "AFV/1".
    QString pattern = QStringLiteral("(?<![\\p{L}\\p{N}])");
    bool in_separator = false;
    for (const QChar c : number) {
        if (c.isLetterOrNumber()) {
            // "FV/12/2027" is found in "fv 12-2027" and in "FV122027", as titles often lose or
            // change the separators.
            if (in_separator) pattern += QStringLiteral("[\\s/\\\\._-]*");
            in_separator = false;
            pattern += QRegularExpression::escape(QString(c));
        } else {
            in_separator = true;
        }
    }
    pattern += QStringLiteral("(?![\\p{L}\\p{N}])");
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

bool mentions(const QString &title, const QString &number) {
    if (number.trimmed().isEmpty()) return false;
    return number_pattern(number).match(title).hasMatch();
}

// The valid NIPs written in a text (with or without dashes and spaces).
QStringList nips_in(const QString &text) {
    // Takes 10 to 16 characters that start and end with a digit, so "123-456-78-90" is a
    // candidate. The length and validity checks below then drop phone numbers and the like.
    static const QRegularExpression candidate(QStringLiteral("(?<!\\d)(\\d[\\d -]{8,14}\\d)(?!\\d)"));
    QStringList out;
    for (auto it = candidate.globalMatch(text); it.hasNext();) {
        QString digits = it.next().captured(1);
        digits.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
        if (digits.size() == 10 && polish_nip_problem(digits).isEmpty()) out << digits;
    }
    return out;
}

Proposal single(MatchState state, const OpenThread &t, qint64 grosze, const QString &reason) {
    return {state, {{t.root_id, t.root_number, grosze}}, reason};
}

// `named` must not be empty, and its threads must already fit the entry's direction, so amounts
// are compared here by size alone.
Proposal by_number(const StatementEntry &e, const std::vector<const OpenThread *> &named) {
    const qint64 wanted = named.size() == 1 ? booked_on(*named[0], e) : 0;
    if (named.size() == 1) {
        const OpenThread &t = *named[0];
        // A part payment is still a sure match: 4000 grosze on a thread with 10000 open. Only
        // paying more than is open needs a look.
        if (std::llabs(wanted) <= std::llabs(t.remaining))
            return single(MatchState::Matched, t, wanted, QStringLiteral("numer faktury w tytule"));
        return single(MatchState::ToCheck, t, wanted, QStringLiteral("numer faktury w tytule, kwota większa niż należność"));
    }
    // Several invoices paid with one transfer: their remaining amounts in full.
    Proposal p{MatchState::Matched, {}, QStringLiteral("numery faktur w tytule")};
    qint64 rest = booked_on(*named[0], e);
    for (const OpenThread *t : named) {
        // 8000 grosze on threads with 6000 and 3000 open gives 6000 and 2000 with nothing left,
        // which stays matched.
        const qint64 part = std::llabs(rest) >= std::llabs(t->remaining) ? t->remaining : rest;
        if (part == 0) break;
        p.allocations.push_back({t->root_id, t->root_number, part});
        rest -= part;
    }
    if (rest != 0) {
        p.state = MatchState::ToCheck;
        p.reason = QStringLiteral("numery faktur w tytule, kwota nie zgadza się z należnościami");
        // With 10000 grosze on the same two threads 1000 is left over; it is added to the last
        // one, making 4000, so the allocations still sum to the entry's amount.
        if (!p.allocations.empty()) p.allocations.back().grosze += rest;
    }
    return p;
}

}  // namespace

// These words are stored in the database as well as shown, so changing one would make
// match_state_from_text read older rows as unmatched.
QString match_state_text(MatchState state) {
    switch (state) {
    case MatchState::Matched: return QStringLiteral("Dopasowane");
    case MatchState::ToCheck: return QStringLiteral("Do sprawdzenia");
    case MatchState::None: break;
    }
    return QStringLiteral("Bez dopasowania");
}

MatchState match_state_from_text(const QString &text) {
    if (text == QLatin1String("Dopasowane")) return MatchState::Matched;
    if (text == QLatin1String("Do sprawdzenia")) return MatchState::ToCheck;
    return MatchState::None;
}

// Used for tax numbers as well: dashes, spaces and a country prefix all go, so two spellings can
// be compared.
QString account_digits(const QString &account) {
    QString out;
    for (const QChar c : account)
        if (c.isDigit()) out += c;
    return out;
}

std::vector<OpenThread> open_threads(Session &s, const QDate &from, const QDate &to) {
    SettlementFilter filter;
    // An invoice may be paid long after its date, so the search starts two years before the first
    // entry.
    filter.from = from.isValid() ? from.addYears(-2) : QDate();
    filter.to = to;
    std::vector<OpenThread> out;
    for (const SettlementThread &t : load_settlement_threads(s, filter)) {
        if (!t.root.category || (*t.root.category != InvoiceCategory::SALES && *t.root.category != InvoiceCategory::PURCHASE))
            continue;
        const SettlementStatus status = t.status();
        if (status.state == SettlementState::Settled) continue;
        OpenThread o;
        o.root_id = t.root.id;
        o.category = *t.root.category;
        o.root_number = t.root.number;
        // The numbers of all the thread's documents count, so a title that names a correction
        // leads to the same thread as its root.
        for (const Invoice &d : t.documents) o.numbers << d.number;
        // Rounding is needed because a double may fall just short: 0.29 * 100 is slightly less
        // than 29 and would be cut to 28.
        o.remaining = std::llround(status.remaining * 100.0);
        // Zero stands for no contractor; propose must not treat two zeros as the same one.
        o.contractor_id = t.root.contractor_id.value_or(0);
        if (t.contractor) o.nip = account_digits(t.contractor->nip);
        out.push_back(std::move(o));
    }
    // The supplier's account stands on the purchase itself.
    QList<qint64> purchases;
    for (const OpenThread &o : out)
        if (o.category == InvoiceCategory::PURCHASE) purchases << o.root_id;
    if (!purchases.isEmpty()) {
        QHash<qint64, QStringList> accounts;
        // One placeholder is bound for each id, so batches keep the query within the database's
        // limit on parameters: 1200 purchases take three queries of 500, 500 and 200.
        for (qsizetype i = 0; i < purchases.size(); i += 500) {
            const QList<qint64> part = purchases.mid(i, 500);
            QStringList marks;
            QVariantList binds;
            for (qint64 id : part) {
                marks << QStringLiteral("?");
                binds << id;
            }
            QSqlQuery q = s.query(QStringLiteral("SELECT id, bank_account_number, bank_accounts FROM invoices WHERE id IN (%1)")
                                      .arg(marks.join(QLatin1Char(','))),
                                  binds);
            // Matches 26 to 42 characters of digits and spaces, enough for a 26-digit account
            // written in groups. The digits are counted afterwards, since spaces may have filled
            // the length.
            static const QRegularExpression nrb(QStringLiteral("\\d[\\d ]{24,40}\\d"));
            while (q.next()) {
                const QString text = q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString();
                for (auto it = nrb.globalMatch(text); it.hasNext();) {
                    const QString d = account_digits(it.next().captured(0));
                    if (d.size() >= 26) accounts[q.value(0).toLongLong()] << d.right(26);
                }
            }
        }
        for (OpenThread &o : out) o.accounts = accounts.value(o.root_id);
    }
    return out;
}

Proposal propose(const StatementEntry &e, const std::vector<OpenThread> &threads, const QHash<QString, qint64> &known_accounts) {
    // The threads' amounts are compared as grosze, so an entry in another currency gets no
    // proposal.
    if (e.amount_grosze == 0 || e.currency != QLatin1String("PLN")) return {};
    const QString title = e.title + QLatin1Char(' ') + e.counterparty;
    std::vector<const OpenThread *> named;
    for (const OpenThread &t : threads) {
        // Threads in the wrong direction are left out before the title is searched, so a refund is
        // not matched to an invoice that still waits for payment.
        if (!fits_direction(t, booked_on(t, e))) continue;
        for (const QString &n : t.numbers) {
            if (mentions(e.title, n)) {
                named.push_back(&t);
                break;
            }
        }
    }
    // A number in the title decides alone; the account and the amount are not used to overrule it.
    if (!named.empty()) return by_number(e, named);

    // An IBAN and a bare Polish number end in the same 26 digits. Shorter accounts skip this step.
    const QString account = account_digits(e.counterparty_account).right(26);
    if (account.size() == 26) {
        std::vector<const OpenThread *> exact;
        // The account may be known from the purchase itself or from an earlier booked payment of
        // the same contractor; 0 means not known.
        const qint64 payer = known_accounts.value(account, 0);
        for (const OpenThread &t : threads) {
            const qint64 wanted = booked_on(t, e);
            // An account says who paid but not for what, so only a payment of the exact remaining
            // amount counts.
            if (!fits_direction(t, wanted) || wanted != t.remaining) continue;
            const bool same_account = t.accounts.contains(account) || (payer != 0 && payer == t.contractor_id);
            if (same_account) exact.push_back(&t);
        }
        // One hit is sure. With several equal ones the first is only a suggestion for the user to
        // check.
        if (exact.size() == 1)
            return single(MatchState::Matched, *exact[0], booked_on(*exact[0], e), QStringLiteral("rachunek kontrahenta i kwota"));
        if (exact.size() > 1)
            return single(MatchState::ToCheck, *exact[0], booked_on(*exact[0], e),
                          QStringLiteral("rachunek i kwota pasują do kilku faktur"));
    }

    const QStringList nips = nips_in(title);
    for (const OpenThread &t : threads) {
        const qint64 wanted = booked_on(t, e);
        // A tax number with a fitting amount is weaker evidence, so it is left to check, and the
        // first thread that fits is taken.
        if (fits_direction(t, wanted) && wanted == t.remaining && !t.nip.isEmpty() && nips.contains(t.nip))
            return single(MatchState::ToCheck, t, wanted, QStringLiteral("NIP w tytule i kwota"));
    }
    return {};
}

// Thread 12 with 5000 grosze and thread 15 with a refund of 300 become "12:5000;15:-300". The
// document number is not saved.
QString allocations_text(const std::vector<Allocation> &allocations) {
    QStringList parts;
    for (const Allocation &a : allocations) parts << QStringLiteral("%1:%2").arg(a.root_id).arg(a.grosze);
    return parts.join(QLatin1Char(';'));
}

std::vector<Allocation> allocations_from_text(const QString &text) {
    std::vector<Allocation> out;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char(':'));
        // A part without exactly one colon is skipped, and empty text gives an empty list.
        if (f.size() != 2) continue;
        out.push_back({f[0].toLongLong(), QString(), f[1].toLongLong()});
    }
    return out;
}

}  // namespace tarvalo::bank
