/*
 * Lists the stored contractors in a table and lets the user add, look up, edit and delete them.
 * Adding by hand, the MF/VIES look-up and editing all meet in open_form, which runs the contractor
 * form and passes accepted data to save_contractor; an absent id there means a new record. Each
 * operation opens its own short session, and none stays open while the form is shown. The view
 * keeps no list of its own beside the table, so load_data refills it from the database after a
 * save or a deletion. Rows are turned into record ids before an action starts.
 */
#include "gui_qt/contractor_view.h"

#include "gui_qt/utils/record_table.h"

#include "database/database.h"
#include "gui_qt/contractor_dialog.h"
#include "gui_qt/utils/prompts.h"
#include "gui_qt/utils/row_keys.h"
#include "gui_qt/utils/table_column_manager.h"
#include "gui_qt/register_lookup.h"
#include "invoicing/contractor_match.h"
#include "logic/address_split.h"
#include "logic/record_data.h"
#include "logic/tax_number.h"
#include "logic/text_utils.h"
#include "mf_whitelist/client.h"
#include "vies/client.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>


Q_LOGGING_CATEGORY(lcContractorView, "contractor_view")

namespace tarvalo::gui {

namespace {
// The titles go by position: load_data must list the cells of a row in this same order, NIP first
// and phone last.
const QStringList kHeaders{QStringLiteral("NIP"),   QStringLiteral("Nazwa"), QStringLiteral("Adres"),
                           QStringLiteral("Miasto"), QStringLiteral("Email"), QStringLiteral("Telefon")};

// The address is inserted even when the split left it empty, while an empty postal code or city
// leaves its key out of the record altogether.
void put_parts(QVariantMap &record, const AddressParts &parts) {
    record.insert(QStringLiteral("address"), parts.address);
    if (!parts.postal_code.isEmpty()) record.insert(QStringLiteral("postal_code"), parts.postal_code);
    if (!parts.city.isEmpty()) record.insert(QStringLiteral("city"), parts.city);
}

// The registers' data for a NIP typed by the user; empty when neither knows it.
// Runs off the GUI thread: only the clients it is given, nothing of the screen.
QVariantMap look_up(const QString &input, const MfWhitelistClient &mf_client, const ViesClient &vies_client) {
    // The white list goes first and a named answer from it ends the search; VIES is asked only
    // when that call failed or gave no name. A failed call is logged and then treated like a
    // missing entry, so an empty record can mean either.
    QVariantMap record;
    const MfWhitelistResult mf = mf_client.check_nip(input);
    if (!mf.success) qCWarning(lcContractorView).noquote() << QStringLiteral("MF Error: %1").arg(mf.error);
    if (mf.success && !mf.name.isEmpty()) {
        record.insert(QStringLiteral("nip"), input);
        record.insert(QStringLiteral("name"), mf.name);
        record.insert(QStringLiteral("mf_status"), mf.status);
        record.insert(QStringLiteral("is_vat_payer"), mf.active);
        if (!mf.residence_address.isEmpty()) put_parts(record, split_mf_address_for_search(mf.residence_address));
        return record;
    }

    // A number that starts with a digit is taken as Polish. Otherwise the first two characters
    // become the country and the rest the number: FR12345678901 is asked as FR and 12345678901,
    // while "nip" in the record keeps the whole input.
    QString country = QStringLiteral("PL");
    QString number = input;
    if (!input.isEmpty() && !input.at(0).isDigit()) {
        country = input.left(2).toUpper();
        number = input.mid(2);
    }
    const ViesResult vies = vies_client.check_vat(country, number);
    if (!vies.success) qCWarning(lcContractorView).noquote() << QStringLiteral("VIES Error: %1").arg(vies.error);
    // An answer alone is not enough: a number that VIES reports as not valid leaves the record
    // empty, just as a failed call does.
    if (vies.success && vies.valid) {
        record.insert(QStringLiteral("nip"), input);
        record.insert(QStringLiteral("country_code"), country);
        record.insert(QStringLiteral("name"), vies.name);
        record.insert(QStringLiteral("is_vat_ue"), true);
        if (!vies.address.isEmpty()) put_parts(record, split_vies_address_for_search(vies.address, country));
    }
    return record;
}
}  // namespace

// Builds the widgets, connects them and loads the list last, since load_data fills table_. Double
// click, row keys and the context menu resolve a row through contractor_id_at at the moment of
// use, so they stay right after the table is refilled.
ContractorView::ContractorView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContractorView"));
    auto *layout = new QVBoxLayout(this);

    auto *tools = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Kontrahenci"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    tools->addWidget(title);
    tools->addStretch();
    auto *search = new QPushButton(QStringLiteral("Pobierz i wstaw"));
    search->setObjectName(QStringLiteral("onlineSearchButton"));
    auto *add = new QPushButton(QStringLiteral("Dodaj ręcznie"));
    add->setObjectName(QStringLiteral("addManuallyButton"));
    tools->addWidget(search);
    tools->addWidget(add);
    layout->addLayout(tools);

    table_ = make_record_table(kHeaders, QStringLiteral("contractorTable"), QStringLiteral("Kontrahenci"));
    // Qt emits customContextMenuRequested only under this policy; without it the connection to
    // show_context_menu below would not fire.
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    QLineEdit *find = make_record_search(table_);
    layout->addWidget(find);
    layout->addWidget(table_);
    setTabOrder(find, table_);
    columns_ = new TableColumnManager(table_, QStringLiteral("ContractorList"));

    connect(search, &QPushButton::clicked, this, &ContractorView::online_search);
    connect(add, &QPushButton::clicked, this, &ContractorView::add_manually);
    connect(table_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { edit_contractor(contractor_id_at(row)); });
    connect(table_, &QWidget::customContextMenuRequested, this, &ContractorView::show_context_menu);
    install_row_keys(table_, {[this](int row) { edit_contractor(contractor_id_at(row)); }, [this](int row) { delete_contractor(contractor_id_at(row)); },
                              [this](const QPoint &pos) { show_context_menu(pos); }});

    install_list_keys(this, add, find);
    load_data();
}

qint64 ContractorView::contractor_id_at(int row) const { return record_id_at(table_, row); }

// The records are read inside the try and shown after it, when the session is closed. A failed
// read returns before the table is touched, so the previous rows stay visible.
void ContractorView::load_data() {
    std::vector<Contractor> contractors;
    try {
        Session s = get_db();
        contractors = s.select<Contractor>({}, {}, {});
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
        return;
    }
    std::vector<RecordRow> rows;
    rows.reserve(contractors.size());
    // The id goes with the row beside its visible cells; contractor_id_at reads it back for the
    // actions.
    for (const Contractor &c : contractors) rows.push_back({c.id, {c.nip, c.name, c.address, c.city, c.email, c.phone}});
    fill_record_table(table_, rows);
}

// For a table Qt gives this position in the viewport's coordinates, which is what indexAt expects
// and why the viewport, not the table, maps it to the screen. A click outside the rows has no
// valid index and opens no menu.
void ContractorView::show_context_menu(const QPoint &pos) {
    const QModelIndex index = table_->indexAt(pos);
    if (!index.isValid()) return;
    // The id is taken before exec, which runs an event loop of its own: the row could hold another
    // contractor by the time the user picks an entry.
    const qint64 id = contractor_id_at(index.row());
    QMenu menu(this);
    QAction *edit = menu.addAction(QStringLiteral("Edytuj"));
    QAction *remove = menu.addAction(QStringLiteral("Usuń"));
    QAction *chosen = menu.exec(table_->viewport()->mapToGlobal(pos));
    // A menu closed without a choice returns null, which equals neither action, so nothing
    // happens.
    if (chosen == edit) edit_contractor(id);
    else if (chosen == remove) delete_contractor(id);
}

void ContractorView::online_search() {
    const std::optional<QString> typed =
        prompts().get_text(this, QStringLiteral("Pobierz dane (MF/VIES)"), QStringLiteral("Podaj NIP (bez kresek):"));
    if (!typed) return;
    // "PL 526-025-02-74" is a Polish NIP; "FR…" goes to VIES with its prefix.
    const QString input = clean_tax_number(*typed, QStringLiteral("PL"));
    if (input.isEmpty()) return;
    // Only a number that begins with a digit is checked as a Polish NIP, and a refusal ends here
    // without asking any register. One with letters in front goes straight on to the look-up.
    if (input.at(0).isDigit()) {
        const QString refusal = polish_nip_problem(input);
        if (!refusal.isEmpty()) {
            prompts().warning(this, QStringLiteral("Nieprawidłowy NIP"), refusal);
            return;
        }
    }

    QVariantMap record;
    // The task owns its two clients, and the lambda is mutable because set_cancel changes them. It
    // does not write to record itself but returns a closure that does, which keeps the result out
    // of the look-up's own work.
    const bool answered = run_lookup_with_busy_box(
        this, QStringLiteral("Sprawdzanie NIP %1 w rejestrach MF i VIES…").arg(input),
        [&record, input, mf = MfWhitelistClient(), vies = ViesClient()](
            const std::shared_ptr<net::RequestCancel> &cancel) mutable -> RegisterLookup::Answer {
            mf.set_cancel(cancel);
            vies.set_cancel(cancel);
            const QVariantMap found = look_up(input, mf, vies);
            return [&record, found] { record = found; };
        });
    if (!answered) return;  // cancelled: the user may look again or add by hand
    if (record.isEmpty()) {
        prompts().warning(this, QStringLiteral("Brak danych"),
                          QStringLiteral("Nie znaleziono danych kontrahenta w rejestrach MF (Biała Lista) ani VIES."));
        return;
    }
    open_form(record, std::nullopt);
}

void ContractorView::add_manually() { open_form({}, std::nullopt); }

// An id of 0 stands for a row without a contractor, and a contractor deleted in the meantime is
// not found; both end without a message.
void ContractorView::edit_contractor(qint64 id) {
    if (id <= 0) return;
    std::optional<Contractor> c;
    try {
        Session s = get_db();
        c = s.get<Contractor>(id);
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
        return;
    }
    if (!c) return;
    open_form(contractor_to_data(*c), id);
}

// The repeat check has to be switched on before exec, because the form applies it when the user
// saves. Leaving the form any other way than by accepting it stores nothing.
void ContractorView::open_form(const QVariantMap &data, std::optional<qint64> id) {
    ContractorDialog dialog(this, data);
    dialog.refuse_repeated_nip();
    if (dialog.exec() != QDialog::Accepted) return;
    save_contractor(dialog.get_data(), id);
}

void ContractorView::save_contractor(const QVariantMap &data, std::optional<qint64> id) {
    try {
        Session s = get_db();
        if (id) {
            // The record is read afresh and the form's data laid over it, since the form may have
            // been open for a while. If the record is gone, the error thrown here is shown by the
            // handler below and load_data then drops the stale row.
            std::optional<Contractor> c = s.get<Contractor>(*id);
            if (!c) throw DatabaseError(QStringLiteral("Kontrahent nie istnieje (id %1).").arg(*id));
            apply_contractor_data(*c, data);
            s.update(*c);
        } else {
            Contractor c;
            apply_contractor_data(c, data);
            // The form refused a repeat already; this catches one saved meanwhile.
            if (contractor_nip_taken(s, c.nip)) {
                prompts().warning(this, QStringLiteral("Duplikat"), QStringLiteral("Kontrahent z tym NIP już istnieje."));
                return;
            }
            s.insert(c);
        }
        // One commit serves both the update and the insert. An exception skips it, and the refusal
        // of a repeated NIP returns before it.
        s.commit();
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd zapisu"), e.message());
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd zapisu"), QString::fromUtf8(e.what()));
    }
    load_data();
}

// Removes a contractor only when no row of invoices refers to it. The counts come before the
// question, so the user is not asked to confirm a deletion that would then be refused.
void ContractorView::delete_contractor(qint64 id) {
    if (id <= 0) return;
    try {
        Session s = get_db();
        const std::optional<Contractor> c = s.get<Contractor>(id);
        if (!c) return;
        // Splits the contractor's rows into settlements and all others: types PODATEK, INNE and
        // one further type give 2 and 1, and a NULL type falls to the others through ELSE.
        // COALESCE is needed because SUM over no rows is NULL, not 0.
        QSqlQuery q = s.query(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN type IN ('PODATEK', 'INNE') THEN 1 ELSE 0 END), 0), "
                                             "COALESCE(SUM(CASE WHEN type IN ('PODATEK', 'INNE') THEN 0 ELSE 1 END), 0) "
                                             "FROM invoices WHERE contractor_id = ?"),
                              {id});
        const qint64 settlements = q.next() ? q.value(0).toLongLong() : 0;
        const qint64 invoices = q.isValid() ? q.value(1).toLongLong() : 0;
        // Settlements are tested first, so a contractor with both kinds gets only this message.
        if (settlements > 0) {
            prompts().warning(this, QStringLiteral("Błąd"),
                              QStringLiteral("Nie można usunąć: Kontrahent przypisany do %1 rozliczeń (Podatki/ZUS/Inne).")
                                  .arg(settlements));
            return;
        }
        if (invoices > 0) {
            prompts().warning(this, QStringLiteral("Błąd"),
                              QStringLiteral("Nie można usunąć: Kontrahent przypisany do %1 faktur.").arg(invoices));
            return;
        }
        if (!prompts().question(this, QStringLiteral("Potwierdź"), QStringLiteral("Czy usunąć kontrahenta %1?").arg(c->name))) {
            return;
        }
        s.remove<Contractor>(id);
        s.commit();
    } catch (const DatabaseError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), e.message());
    }
    load_data();
}

}  // namespace tarvalo::gui
