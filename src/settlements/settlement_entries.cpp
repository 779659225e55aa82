/*
 * Stores hand-typed liabilities as unpaid invoice rows and deletes such rows again. Adding keeps a
 * fixed order: the account is checked, the contractor is found by name or created, a number is
 * chosen, and the invoice is inserted. Only a new contractor is committed here; the invoice itself
 * waits for the caller's commit. Deleting goes through the same check that a screen can call
 * beforehand.
 */
#include "settlements/settlement_entries.h"
#include "logic/clock.h"

#include "database/models.h"
#include "database/relations.h"
#include "logic/bank_account.h"
#include "logic/text_utils.h"
#include "settlements/settlement_payment.h"

#include <QRandomGenerator>

namespace tarvalo {
namespace {
// The alphabet must not be empty, since characters are picked by an index below its size; they may
// repeat.
QString random_text(const QString &alphabet, int length) {
    QString out;
    for (int i = 0; i < length; ++i) out += alphabet[int(QRandomGenerator::global()->bounded(quint32(alphabet.size())))];
    return out;
}
}  // namespace

QString manual_entry_problem(const ManualEntry &entry) { return bank_account_problem(entry.account); }

qint64 add_manual_entry(Session &s, const ManualEntry &entry) {
    // Checked before the first write, so a refused account leaves no new contractor behind.
    if (const QString problem = manual_entry_problem(entry); !problem.isEmpty())
        throw SettlementError(QStringLiteral("Błąd"), problem);
    InvoiceCategory category = InvoiceCategory::PURCHASE;
    InvoiceType type = InvoiceType::INNE;
    if (entry.type == u"Sprzedaż") category = InvoiceCategory::SALES;
    else if (entry.type == QLatin1String("Podatek")) type = InvoiceType::PODATEK;

    const QString name = sanitize_text(entry.party).isEmpty() ? QStringLiteral("Inny") : sanitize_text(entry.party);
    std::optional<Contractor> contractor = s.first<Contractor>(QStringLiteral("name = ?"), {name});
    if (!contractor) {
        Contractor c;
        c.name = name;
        // The ten zeros are only the first candidate: while a stored contractor holds the
        // candidate, ten random digits replace it.
        QString nip = QStringLiteral("0000000000");
        while (s.first<Contractor>(QStringLiteral("nip = ?"), {nip})) nip = random_text(QStringLiteral("0123456789"), 10);
        c.nip = nip;
        s.insert(c);
        s.commit();  // the contractor stands even when the entry fails
        contractor = c;
    }
    // One suffix serves both cases below: an empty description gives "MANUAL/" plus the suffix,
    // and a number already taken, say "Czynsz", becomes "Czynsz-" plus the suffix.
    const QString suffix = random_text(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), 6);
    QString number = sanitize_text(entry.description);
    if (number.isEmpty()) number = QStringLiteral("MANUAL/") + suffix;
    if (s.first<Invoice>(QStringLiteral("number = ?"), {number})) number += QStringLiteral("-") + suffix;

    Invoice inv;
    inv.contractor_id = contractor->id;
    inv.category = category;
    inv.type = type;
    inv.number = number;
    inv.date_issue = entry.entered.isValid() ? entry.entered : tarvalo::clock::now_warsaw();
    inv.date_sale = inv.date_issue;
    // The deadline is kept as midnight at the start of its day; without a valid one the entry is
    // due today.
    inv.payment_deadline = QDateTime(entry.deadline.isValid() ? entry.deadline : tarvalo::clock::today(), QTime(0, 0));
    inv.total_net = entry.amount;
    // Net equals gross, so the entry carries no VAT.
    inv.total_gross = entry.amount;
    inv.is_paid = false;
    inv.payment_method = QStringLiteral("Inne");
    inv.currency = QStringLiteral("PLN");
    inv.notes = QStringLiteral("Wpis ręczny");
    inv.bank_account_number = read_bank_account(entry.account).number;
    s.insert(inv);
    return inv.id;
}

void check_settlement_entry_deletable(Session &s, qint64 root_id) {
    const std::optional<Invoice> inv = s.get<Invoice>(root_id);
    if (!inv) throw SettlementError(QStringLiteral("Błąd"), QStringLiteral("Nie znaleziono wpisu."));
    // Either sign is enough to block: a stored KSeF number or the sent flag alone.
    if (!inv->ksef_number.trimmed().isEmpty() || inv->is_sent_to_ksef) {
        throw SettlementError(QStringLiteral("Operacja zablokowana"),
                              QStringLiteral("Nie można usunąć dokumentu zarejestrowanego w KSeF.\nJest to trwały zapis księgowy."));
    }
    const auto corrections = corrections_of(s, root_id);
    if (!corrections.empty()) {
        throw SettlementError(QStringLiteral("Operacja zablokowana"),
                              QStringLiteral("Ten dokument posiada powiązane korekty (%1).\n"
                                             "Aby go usunąć, należy najpierw usunąć wszystkie korekty.")
                                  .arg(corrections.size()));
    }
    // add_manual_entry inserts no items, so a document that has some is more than a manual entry.
    if (!items_of(s, root_id).empty()) {
        throw SettlementError(
            QStringLiteral("Operacja zablokowana"),
            QStringLiteral("Ten wpis jest powiązany z pełnym dokumentem faktury (posiada pozycje).\n"
                           "Nie można go usunąć z poziomu modułu Rozrachunków, aby nie utracić danych faktury.\n\n"
                           "Jeżeli chcesz usunąć fakturę (szkic), zrób to w module Faktury."));
    }
}

void delete_settlement_entry(Session &s, qint64 root_id) {
    // Checked again because a correction or a KSeF number may have been stored since the screen
    // asked.
    check_settlement_entry_deletable(s, root_id);
    delete_invoice(s, root_id);
}

}  // namespace tarvalo
