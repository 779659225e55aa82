// ISO 20022 camt.053 (BankToCustomerStatement), any version: elements are found
// by their local names, so the namespace of the version does not matter.
#include "bank/statement.h"
#include "logic/xml_safety.h"

#include <libxml/tree.h>

#include <memory>

namespace tarvalo::bank {
namespace {

// xmlFree is a variable holding libxml2's free function, not a function.
struct XmlText {
    // The deleter looks xmlFree up at the moment of the call, so it frees with the function set
    // then.
    void operator()(xmlChar *p) const { xmlFree(p); }
};
using OwnedText = std::unique_ptr<xmlChar, XmlText>;

// libxml2 keeps an element's name without its prefix in `name`, so "ns:Ntry" and "Ntry" both
// match. Null and text nodes give false, so callers can pass any sibling.
bool named(const xmlNode *n, const char *name) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

// Only direct children are looked at and the first match wins. A null parent gives null, so calls
// can be nested without a check after each step.
const xmlNode *child(const xmlNode *n, const char *name) {
    if (!n) return nullptr;
    for (const xmlNode *c = n->children; c; c = c->next)
        if (named(c, name)) return c;
    return nullptr;
}

// The element at a path of local names below `n` ("NtryDtls/TxDtls/Refs").
const xmlNode *at(const xmlNode *n, std::initializer_list<const char *> path) {
    // A missing step turns `n` to null and the later steps keep it null, so one check at the end
    // is enough.
    for (const char *p : path) n = child(n, p);
    return n;
}

// xmlNodeGetContent returns a new string with the text of the element and of all elements inside
// it, which OwnedText frees. A missing element and an empty one both give an empty string.
QString text_of(const xmlNode *n) {
    if (!n) return {};
    OwnedText t(xmlNodeGetContent(n));
    return t ? QString::fromUtf8(reinterpret_cast<const char *>(t.get())).simplified() : QString();
}

QString account_of(const xmlNode *acct) {
    const QString iban = text_of(at(acct, {"Id", "IBAN"}));
    return iban.isEmpty() ? text_of(at(acct, {"Id", "Othr", "Id"})) : iban;
}

// "2027-03-05T23:30:00" in DtTm is cut to its first ten characters, "2027-03-05". With neither
// element the date is invalid, which entry_of tests for.
QDate date_of(const xmlNode *n) {
    const QString d = text_of(child(n, "Dt"));
    if (!d.isEmpty()) return QDate::fromString(d, Qt::ISODate);
    return QDate::fromString(text_of(child(n, "DtTm")).left(10), Qt::ISODate);
}

// One entry of a transaction's details, or of the entry itself when it has none.
StatementEntry entry_of(const xmlNode *ntry, const xmlNode *tx, bool credit) {
    StatementEntry e;
    e.booked = date_of(child(ntry, "BookgDt"));
    if (!e.booked.isValid()) e.booked = date_of(child(ntry, "ValDt"));
    const xmlNode *amt = tx ? at(tx, {"AmtDtls", "TxAmt", "Amt"}) : nullptr;
    if (!amt && tx) amt = child(tx, "Amt");
    if (!amt) amt = child(ntry, "Amt");
    qint64 grosze = 0;
    // A missing amount reads as empty text, which parse_grosze refuses, so one such entry stops
    // the reading of the whole file.
    if (!parse_grosze(text_of(amt), &grosze)) throw StatementError(QStringLiteral("Wpis wyciągu bez czytelnej kwoty."));
    e.amount_grosze = credit ? grosze : -grosze;
    // xmlGetProp returns a string the caller must free. Without the attribute the currency keeps
    // its default, PLN.
    OwnedText ccy(amt ? xmlGetProp(amt, reinterpret_cast<const xmlChar *>("Ccy")) : nullptr);
    if (ccy) e.currency = QString::fromUtf8(reinterpret_cast<const char *>(ccy.get()));
    e.bank_ref = text_of(tx ? at(tx, {"Refs", "AcctSvcrRef"}) : nullptr);
    if (e.bank_ref.isEmpty()) e.bank_ref = text_of(child(ntry, "AcctSvcrRef"));
    if (e.bank_ref.isEmpty() && tx) e.bank_ref = text_of(at(tx, {"Refs", "EndToEndId"}));
    if (tx) {
        // The other party: the debtor of a credit, the creditor of a debit.
        const char *party = credit ? "Dbtr" : "Cdtr";
        const char *account = credit ? "DbtrAcct" : "CdtrAcct";
        const xmlNode *parties = child(tx, "RltdPties");
        e.counterparty = text_of(at(parties, {party, "Nm"}));
        if (e.counterparty.isEmpty()) e.counterparty = text_of(at(parties, {party, "Pty", "Nm"}));
        e.counterparty_account = account_of(child(parties, account));
        QStringList lines;
        if (const xmlNode *rmt = child(tx, "RmtInf")) {
            // Ustrd may repeat, and its lines are joined in document order. The structured
            // reference is read only when there is no such line.
            for (const xmlNode *c = rmt->children; c; c = c->next)
                if (named(c, "Ustrd")) lines << text_of(c);
            if (lines.isEmpty()) lines << text_of(at(rmt, {"Strd", "CdtrRefInf", "Ref"}));
        }
        e.title = lines.join(QLatin1Char(' ')).simplified();
    }
    if (e.title.isEmpty()) e.title = text_of(child(ntry, "AddtlNtryInf"));
    return e;
}

}  // namespace

Statement read_camt053(const QByteArray &xml) {
    ensure_safe_xml_loading();
    // The document owns every node used below, so no node pointer may outlive `doc`; the strings
    // put in the result are copies.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(parse_untrusted_xml(xml), xmlFreeDoc);
    if (!doc) throw StatementError(QStringLiteral("Plik wyciągu nie jest poprawnym dokumentem XML."));
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    const xmlNode *report = child(root, "BkToCstmrStmt");
    if (!named(root, "Document") || !report)
        throw StatementError(QStringLiteral("Plik XML nie jest wyciągiem camt.053 (brak BkToCstmrStmt)."));
    Statement out;
    for (const xmlNode *stmt = report->children; stmt; stmt = stmt->next) {
        if (!named(stmt, "Stmt")) continue;
        // Entries of all Stmt elements go into one Statement, under the first account found.
        if (out.account.isEmpty()) out.account = account_of(child(stmt, "Acct"));
        for (const xmlNode *ntry = stmt->children; ntry; ntry = ntry->next) {
            if (!named(ntry, "Ntry")) continue;
            // Pending entries are not money on the account yet.
            const QString status = text_of(child(ntry, "Sts"));
            // text_of gathers nested text, so a status written directly and one inside a child
            // element are both seen. An entry with no status counts as booked.
            if (!status.isEmpty() && !status.contains(QLatin1String("BOOK"))) continue;
            const bool credit = text_of(child(ntry, "CdtDbtInd")) == QLatin1String("CRDT");
            // A reversal flips the direction: CRDT with a true RvslInd makes `credit != reversal`
            // false, and the amount becomes negative.
            const bool reversal = text_of(child(ntry, "RvslInd")) == QLatin1String("true");
            const xmlNode *details = child(ntry, "NtryDtls");
            int transactions = 0;
            for (const xmlNode *tx = details ? details->children : nullptr; tx; tx = tx->next) {
                if (!named(tx, "TxDtls")) continue;
                ++transactions;
            }
            const QString entry_ref = text_of(child(ntry, "AcctSvcrRef"));
            // Counts only the transfers without a reference of their own: with entry reference "X"
            // and three transfers, the second having its own, the references are "X/1", that one
            // and "X/2".
            int n = 0;
            for (const xmlNode *tx = details ? details->children : nullptr; tx; tx = tx->next) {
                if (!named(tx, "TxDtls")) continue;
                StatementEntry e = entry_of(ntry, tx, credit != reversal);
                // A batch booked as one entry: each transfer keeps a reference of its own.
                if (transactions > 1 && (e.bank_ref.isEmpty() || e.bank_ref == entry_ref))
                    e.bank_ref = entry_ref + QStringLiteral("/%1").arg(++n);
                out.entries.push_back(std::move(e));
            }
            if (transactions == 0) out.entries.push_back(entry_of(ntry, nullptr, credit != reversal));
        }
    }
    return out;
}

}  // namespace tarvalo::bank
