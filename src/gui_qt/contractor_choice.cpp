/*
 * Lets the user pick a contractor from a list or add a new one, and returns the choice or nothing.
 * Adding runs through a number dialog, an optional register lookup that prefills a record, and a
 * form whose data is then saved. A lookup that fails or is cancelled never ends the process; the
 * form simply opens with less filled in. A database failure while saving is rolled back and shown
 * to the user.
 */
#include "gui_qt/contractor_choice.h"

#include "gui_qt/contractor_dialog.h"
#include "gui_qt/nip_entry_dialog.h"
#include "gui_qt/utils/prompts.h"
#include "gui_qt/register_lookup.h"
#include "invoicing/contractor_match.h"
#include "logic/contractor_prefill.h"
#include "logic/record_data.h"
#include "logic/tax_number.h"
#include "logic/text_utils.h"
#include "mf_whitelist/client.h"
#include "vies/client.h"

#include <algorithm>

namespace tarvalo::gui {

namespace {
// Always returns a usable record: at the least it holds the number as typed and the country code.
QVariantMap look_up(QWidget *parent, const QString &code, const QString &number) {
    QVariantMap record{{QStringLiteral("nip"), number}, {QStringLiteral("country_code"), code}};
    bool found = false;
    QString failure;
    // The registers take the number without its country prefix ("DE123…" is asked as "123…").
    const QString asked = clean_tax_number(number, code);
    // The lookup fills its own copy, `start`, and touches the locals of `look_up` only inside the
    // function it returns. If a register throws halfway, the partly filled copy is dropped and
    // `record` keeps its starting values. The clients are captured by value and given the cancel
    // object before the first request.
    const bool answered = run_lookup_with_busy_box(
        parent, QStringLiteral("Sprawdzanie NIP %1 w rejestrach MF i VIES…").arg(number),
        [&record, &found, &failure, start = record, code, asked, vies = ViesClient(), mf = MfWhitelistClient()](
            const std::shared_ptr<net::RequestCancel> &cancel) mutable -> RegisterLookup::Answer {
            vies.set_cancel(cancel);
            mf.set_cancel(cancel);
            QVariantMap filled = start;
            try {
                const bool known = prefill_from_registers(filled, code, asked, vies, mf);
                return [&record, &found, filled, known] {
                    record = filled;
                    found = known;
                };
            } catch (const std::exception &e) {
                // The text is copied here because the exception is gone by the time the returned
                // function runs.
                return [&failure, text = QString::fromUtf8(e.what())] { failure = text; };
            }
        });
    if (!answered) return record;  // cancelled: the contractor is entered by hand
    if (!failure.isEmpty()) {
        prompts().warning(parent, QStringLiteral("Ostrzeżenie"),
                          QStringLiteral("Błąd pobierania danych z baz zewnętrznych (%1). Kontynuuj ręcznie.").arg(failure));
        return record;
    }
    if (!found) {
        prompts().information(parent, QStringLiteral("Brak Danych"),
                              QStringLiteral("Nie znaleziono danych podmiotu lub bazy są niedostępne. Wprowadź "
                                             "dane ręcznie."));
    }
    return record;
}
}  // namespace

// Returns nothing when either dialog is cancelled or saving fails. Without a number the registers
// are not asked and the form opens on an empty record.
std::optional<Contractor> create_contractor(QWidget *parent, Session &session) {
    NipEntryDialog entry(parent);
    if (entry.exec() != QDialog::Accepted) return std::nullopt;
    QVariantMap record;
    if (!entry.number().isEmpty()) record = look_up(parent, entry.country_code(), entry.number());

    ContractorDialog form(parent, record);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    const QVariantMap data = form.get_data();
    try {
        const QString nip = data.value(QStringLiteral("nip")).toString();
        // Only a real number identifies a contractor: buyers without one are all different.
        if (std::optional<Contractor> existing = find_contractor_by_nip(session, nip)) {
            prompts().warning(parent, QStringLiteral("Informacja"),
                              QStringLiteral("Kontrahent o NIP %1 już istnieje. Zostanie wybrany.").arg(nip));
            return existing;
        }
        Contractor c;
        apply_contractor_data(c, data);
        // What only the registers know; the form does not show it.
        c.regon = sanitize_text(record.value(QStringLiteral("regon")).toString());
        c.mf_status = sanitize_text(record.value(QStringLiteral("mf_status")).toString());
        insert_new_contractor(session, c);
        session.commit();
        prompts().information(parent, QStringLiteral("Sukces"), QStringLiteral("Dodano i wybrano nowego kontrahenta."));
        return c;
    } catch (const std::exception &e) {
        // Covers the search for an existing number as well as the insert and the commit, so no
        // half-finished change stays in the session.
        session.rollback();
        prompts().critical(parent, QStringLiteral("Błąd"),
                           QStringLiteral("Błąd zapisu: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// The stable sort keeps contractors of the same name in the order in which they were loaded.
// Ordinal comparison goes by character code, so "Łódź" comes after "Zamość".
std::optional<Contractor> choose_contractor(QWidget *parent, Session &session) {
    std::vector<Contractor> all = session.select<Contractor>({}, {}, {});
    // Ordinal comparison of the names, as the list has always been ordered.
    std::stable_sort(all.begin(), all.end(),
                     [](const Contractor &a, const Contractor &b) { return a.name < b.name; });
    QStringList entries{QStringLiteral("   [ + DODAJ NOWEGO KONTRAHENTA + ]")};
    // The entries have to follow the order of `all`, because the answer is an index and not a
    // text; two contractors with identical text can still be told apart.
    for (const Contractor &c : all) entries << QStringLiteral("%1 - %2").arg(c.nip, c.name);
    const std::optional<int> chosen =
        prompts().get_item(parent, QStringLiteral("Wybierz Kontrahenta"), QStringLiteral("Kontrahent:"), entries, 0);
    if (!chosen || *chosen < 0 || *chosen >= entries.size()) return std::nullopt;
    if (*chosen == 0) return create_contractor(parent, session);
    // Entry 0 is the add command, so every contractor sits one place further down: choosing entry
    // 3 gives all[2].
    return all[size_t(*chosen - 1)];
}

}  // namespace tarvalo::gui
