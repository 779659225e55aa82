// The contractors screen: saving from the form, duplicate refusals, the online
// search through both registers, and the deletion refusals.
#include "database/database.h"
#include "database/models.h"
#include "gui/modal_helper.h"
#include "gui/register_fixture.h"
#include "gui/screen_texts.h"
#include "gui_qt/busy_dialog.h"
#include "gui_qt/contractor_dialog.h"
#include "gui_qt/contractor_view.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

// Drives the contractors screen as a user would and checks what is left behind. A test first
// queues what the coming dialogs should do: a handler for the next modal, texts for the input box,
// answers for the questions. Only then does it call the view, because the dialogs open inside that
// call. Afterwards it compares the database, the table, the recorded prompts and the requests that
// reached the simulated registers. The prompts and the simulator are shared through the fixture,
// so tests clear the prompts between steps.
QLineEdit *edit(ContractorDialog *d, const char *name) { return d->findChild<QLineEdit *>(QLatin1String(name)); }

// What a refused form still showed before the test gave up on it.
struct Refusal {
    // Stays false when the form closed on accept, and also when no form opened at all, so a test
    // expecting false should check the stored record as well.
    bool kept_open = false;
    // The raw field text, dashes included, which shows that a refusal does not rewrite what was
    // typed.
    QString nip;
    QString name;
    QString focus;  // object name of the focused field
};

// Fills the next form with the given texts (object name -> text) and accepts it;
// a form that refuses and stays open is described in the result and cancelled.
std::shared_ptr<Refusal> accept_next_form(const QMap<QString, QString> &texts, bool person = false) {
    // The handler runs later, when the view opens its form and this function has already returned.
    // Shared ownership lets the handler write the result and the test read it after the view call.
    auto refusal = std::make_shared<Refusal>();
    // The texts and the flag are captured by value for the same reason: the caller's temporaries
    // are gone by the time the form opens.
    test::on_next_modal<ContractorDialog>([texts, person, refusal](ContractorDialog *d) {
        if (person) d->findChild<QCheckBox *>(QStringLiteral("personCheck"))->setChecked(true);
        // Only the named fields are touched; the rest keep what the form loaded. Editing tests
        // rely on this to change a single field. Keys must match the object names exactly, since
        // findChild gives null for an unknown one.
        for (auto it = texts.begin(); it != texts.end(); ++it) d->findChild<QLineEdit *>(it.key())->setText(it.value());
        d->accept();
        // An accept that goes through hides the dialog, so one that is still visible has refused.
        if (!d->isVisible()) return;
        refusal->kept_open = true;
        refusal->nip = edit(d, "nipEdit")->text();
        refusal->name = edit(d, "nameEdit")->text();
        // Read before the form is closed, while the refusal's choice of focus still stands; empty
        // when no field has it.
        refusal->focus = d->focusWidget() ? d->focusWidget()->objectName() : QString();
        // Closes the refused form, which would otherwise keep the view's call waiting.
        d->reject();
    });
    return refusal;
}

// Reads through a fresh get_db() each time, so the tests compare what is stored and not what the
// view holds.
std::vector<Contractor> all_contractors() { return get_db().select<Contractor>(); }

class ContractorScreen : public test::RegisterScreenTest {};

// The form has two name fields for a person but the record has one name. Saving trims and joins
// them, " Jan " and "Kowalski" giving "Jan Kowalski", and editing must split that name back into
// the same two fields.
TEST_F(ContractorScreen, PersonIsStoredWithJoinedNameAndSplitAgainOnEdit) {
    ContractorView view;
    accept_next_form({{"nipEdit", "1111111111"}, {"firstNameEdit", " Jan "}, {"lastNameEdit", "Kowalski"}}, true);
    view.add_manually();
    auto stored = all_contractors();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, QStringLiteral("Jan Kowalski"));
    EXPECT_TRUE(stored[0].is_person);
    ASSERT_EQ(view.table()->rowCount(), 1);
    EXPECT_EQ(view.table()->item(0, 1)->text(), QStringLiteral("Jan Kowalski"));

    QString first, last;
    // Both start as the opposite of what is expected, so the checks fail if the form never opens.
    bool person = false, name_visible = true;
    test::on_next_modal<ContractorDialog>([&](ContractorDialog *d) {
        person = d->findChild<QCheckBox *>(QStringLiteral("personCheck"))->isChecked();
        first = edit(d, "firstNameEdit")->text();
        last = edit(d, "lastNameEdit")->text();
        // Asks whether the field is hidden within the dialog itself, whatever the state of the
        // windows around it.
        name_visible = edit(d, "nameEdit")->isVisibleTo(d);
        // Only the last name changes, so the stored name must be rebuilt from the untouched first
        // name and the new last one.
        edit(d, "lastNameEdit")->setText(QStringLiteral("Nowak"));
        d->accept();
    });
    view.edit_contractor(stored[0].id);
    EXPECT_TRUE(person);
    EXPECT_EQ(first, QStringLiteral("Jan"));
    EXPECT_EQ(last, QStringLiteral("Kowalski"));
    EXPECT_FALSE(name_visible);
    EXPECT_EQ(all_contractors()[0].name, QStringLiteral("Jan Nowak"));
}

// Three contractors' worth of saving through one view: a repeat written with dashes, a repeat of
// an empty NIP, and an edit onto a NIP already taken. Each must be refused with the form still
// open, while a contractor's own NIP must not count against it.
TEST_F(ContractorScreen, RepeatedNipIsRefusedInTheOpenFormAlsoWhenBothAreEmpty) {
    ContractorView view;
    accept_next_form({{"nipEdit", "5260250274"}, {"nameEdit", "Pierwszy"}});
    view.add_manually();
    // The same ten digits as the stored 5260250274, so the comparison has to ignore the dashes.
    auto refused = accept_next_form({{"nipEdit", "526-025-02-74"}, {"nameEdit", "Drugi"}});
    view.add_manually();
    EXPECT_TRUE(prompts.saw(Kind::Warning, QStringLiteral("Duplikat"), QStringLiteral("Kontrahent z tym NIP już istnieje.")));
    // The refusal came while the form was open: what was typed is there, the NIP has the focus.
    EXPECT_TRUE(refused->kept_open);
    EXPECT_EQ(refused->nip, QStringLiteral("526-025-02-74"));
    EXPECT_EQ(refused->name, QStringLiteral("Drugi"));
    EXPECT_EQ(refused->focus, QStringLiteral("nipEdit"));
    EXPECT_EQ(all_contractors().size(), 1u);

    // Without this, the later search for the same warning would find the one already recorded
    // above.
    prompts.clear();
    // No NIP is given. The first contractor without one is accepted; the second is refused,
    // because two empty NIPs count as equal.
    accept_next_form({{"nameEdit", "Bez NIP A"}});
    view.add_manually();
    EXPECT_TRUE(prompts.shown.isEmpty());
    refused = accept_next_form({{"nameEdit", "Bez NIP B"}});
    view.add_manually();
    EXPECT_TRUE(prompts.saw(Kind::Warning, QStringLiteral("Duplikat"), QStringLiteral("Kontrahent z tym NIP już istnieje.")));
    EXPECT_TRUE(refused->kept_open);
    const auto stored = all_contractors();
    // The first contractor and "Bez NIP A"; neither refused form has added a row.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].name, QStringLiteral("Bez NIP A"));
    EXPECT_EQ(view.table()->rowCount(), 2);

    // Editing one contractor onto another's NIP is refused in the form too, and nothing changes.
    prompts.clear();
    // Gives the contractor without a NIP the number of the first one, along with a new name that
    // must not be saved either.
    refused = accept_next_form({{"nipEdit", "5260250274"}, {"nameEdit", "Zmieniony"}});
    view.edit_contractor(stored[1].id);
    EXPECT_TRUE(refused->kept_open);
    EXPECT_EQ(refused->name, QStringLiteral("Zmieniony"));
    EXPECT_TRUE(prompts.saw(Kind::Warning, QStringLiteral("Duplikat"), QStringLiteral("Kontrahent z tym NIP już istnieje.")));
    EXPECT_EQ(get_db().get<Contractor>(stored[1].id)->name, QStringLiteral("Bez NIP A"));
    // Its own NIP is no repeat: a contractor saved again unchanged keeps saving.
    prompts.clear();
    // The NIP is not in the map, so the form keeps the loaded 5260250274 and meets its own record
    // in the duplicate check.
    refused = accept_next_form({{"nameEdit", "Pierwszy Sp. z o.o."}});
    view.edit_contractor(stored[0].id);
    // False alone proves little; together with no prompts and the new name in the database it
    // shows that the edit was saved.
    EXPECT_FALSE(refused->kept_open);
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(get_db().get<Contractor>(stored[0].id)->name, QStringLiteral("Pierwszy Sp. z o.o."));
}

TEST_F(ContractorScreen, CancelledFormStoresNothing) {
    ContractorView view;
    test::on_next_modal<ContractorDialog>([](ContractorDialog *d) {
        // Something is typed first, so that cancelling has an entry to throw away.
        edit(d, "nameEdit")->setText(QStringLiteral("Porzucony"));
        d->reject();
    });
    view.add_manually();
    EXPECT_TRUE(all_contractors().empty());
}

// Follows one foreign number through the whole search. "FR 1234-5678901" is cleaned to
// FR12345678901, the white list is asked and has nothing, and VIES then supplies the data that
// fills the form and is stored on accept.
TEST_F(ContractorScreen, OnlineSearchFallsBackToViesWithTheTwoLetterPrefix) {
    ContractorView view;
    prompts.texts = {QStringLiteral("FR 1234-5678901")};
    QVariantMap shown;
    test::on_next_modal<ContractorDialog>([&](ContractorDialog *d) {
        // Taken before the accept, so it holds what the search filled in and not what was saved.
        shown = d->get_data();
        d->accept();
    });
    view.online_search();
    EXPECT_TRUE(prompts.saw(Kind::Text, QStringLiteral("Pobierz dane (MF/VIES)"), QStringLiteral("Podaj NIP (bez kresek):")));
    EXPECT_EQ(shown.value("nip").toString(), QStringLiteral("FR12345678901"));
    EXPECT_EQ(shown.value("country_code").toString(), QStringLiteral("FR"));
    EXPECT_EQ(shown.value("name").toString(), QStringLiteral("SOCIETE EXEMPLE"));
    // The register's address has to arrive split into street, postal code and city, each in its
    // own field.
    EXPECT_EQ(shown.value("address").toString(), QStringLiteral("1 RUE DE LA PAIX"));
    EXPECT_EQ(shown.value("postal_code").toString(), QStringLiteral("75002"));
    EXPECT_EQ(shown.value("city").toString(), QStringLiteral("PARIS"));
    EXPECT_TRUE(shown.value("is_vat_ue").toBool());

    // The white list was asked first, then VIES with the prefix as the country.
    const QJsonArray asked = sim.requests();
    // One request to each register, with no repeats; the order of the two is checked through their
    // contents.
    ASSERT_EQ(asked.size(), 2);
    // The white list gets the number with its prefix still on; only the VIES request separates the
    // two.
    EXPECT_EQ(asked[0].toObject().value("path").toString(), QStringLiteral("/api/search/nip/FR12345678901"));
    const QString soap = asked[1].toObject().value("body").toString();
    EXPECT_TRUE(soap.contains(QStringLiteral("<urn:countryCode>FR</urn:countryCode>")));
    EXPECT_TRUE(soap.contains(QStringLiteral("<urn:vatNumber>12345678901</urn:vatNumber>")));

    const auto stored = all_contractors();
    ASSERT_EQ(stored.size(), 1u);
    // The record keeps the prefix in the NIP even though the country is also stored in a field of
    // its own.
    EXPECT_EQ(stored[0].nip, QStringLiteral("FR12345678901"));
    EXPECT_EQ(stored[0].country_code, QStringLiteral("FR"));
    EXPECT_TRUE(stored[0].is_vat_ue);
}

// Checks how one line of address from the white list is divided, and that the VAT status reaches
// both the label and the payer flag. The expected parts for each NIP are in the table below.
TEST_F(ContractorScreen, OnlineSearchTakesWhiteListAddresses) {
    struct Case {
        const char *nip;
        const char *address;
        const char *postal;
        const char *city;
        const char *status;
        bool vat_payer;
    };
    // In the first row all three parts are found. Without a comma nothing is split off, so even
    // the city's name stays in the address. With a comma but no postal code, the city is still
    // recognised and the code is left empty.
    const Case cases[] = {
        {"5260250274", "UL. ŚWIĘTOKRZYSKA 12", "00-916", "WARSZAWA", "Czynny", true},
        {"1132853869", "ZIELONA 5 KRAKÓW", "", "", "Zwolniony", false},  // no comma: all of it is the address
        {"9512345675", "UL. DŁUGA 1", "", "WARSZAWA", "Czynny", true},   // after the comma only a city
    };
    ContractorView view;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nip);
        prompts.texts = {QString::fromUtf8(c.nip)};
        // Declared inside the loop, so a case whose form never opens cannot pass on the previous
        // case's values.
        QVariantMap shown;
        QString status;
        test::on_next_modal<ContractorDialog>([&](ContractorDialog *d) {
            shown = d->get_data();
            status = d->findChild<QLabel *>(QStringLiteral("mfStatusLabel"))->text();
            // Rejected so that no contractor is stored and every search starts from the same empty
            // list.
            d->reject();
        });
        view.online_search();
        EXPECT_EQ(shown.value("nip").toString(), QString::fromUtf8(c.nip));
        EXPECT_EQ(shown.value("address").toString(), QString::fromUtf8(c.address));
        EXPECT_EQ(shown.value("postal_code").toString(), QString::fromUtf8(c.postal));
        EXPECT_EQ(shown.value("city").toString(), QString::fromUtf8(c.city));
        // "Czynny" makes a VAT payer and "Zwolniony" does not, although the label shows either
        // text as it came.
        EXPECT_EQ(shown.value("is_vat_payer").toBool(), c.vat_payer);
        EXPECT_EQ(status, QString::fromUtf8(c.status));
    }
}

TEST_F(ContractorScreen, OnlineSearchWithNothingFoundWarnsAndStoresNothing) {
    ContractorView view;
    // A plain ten-digit number and one with a letter prefix; both must end in the same warning.
    for (const char *input : {"7740001454", "XX123"}) {
        prompts.clear();
        prompts.texts = {QString::fromUtf8(input)};
        view.online_search();
        EXPECT_TRUE(prompts.saw(Kind::Warning, QStringLiteral("Brak danych"),
                                QStringLiteral("Nie znaleziono danych kontrahenta w rejestrach MF (Biała Lista) ani VIES.")))
            << input;
    }
    // Cancel and an empty answer ask nobody.
    const int asked = int(sim.requests().size());
    prompts.clear();
    // The missing value stands for cancelling the input box. " - " is an answer, but nothing
    // remains of it once spaces and dashes are removed.
    prompts.texts = {std::nullopt, QStringLiteral(" - ")};
    view.online_search();
    view.online_search();
    EXPECT_EQ(int(sim.requests().size()), asked);
    EXPECT_EQ(prompts.shown.size(), 2);  // the two input boxes only
    EXPECT_TRUE(all_contractors().empty());
}

// The last digit of a NIP is a check digit: the first nine, weighted 6, 5, 7, 2, 3, 4, 5, 6, 7,
// are summed and taken modulo 11. For 526025027 the sum is 169, which leaves 4, so the number
// ending in 74 is right and the one ending in 75 is wrong.
TEST_F(ContractorScreen, OnlineSearchCleansTheNipAndRefusesAWrongOne) {
    ContractorView view;
    prompts.texts = {QStringLiteral("PL 526-025-02-75")};
    view.online_search();
    // Stops the test before the next line would read through a null pointer.
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->title, QStringLiteral("Nieprawidłowy NIP"));
    // The wrong number is caught locally, before either register is asked.
    EXPECT_TRUE(sim.requests().isEmpty());

    prompts.texts = {QStringLiteral("PL 526-025-02-74")};
    QVariantMap shown;
    test::on_next_modal<ContractorDialog>([&](ContractorDialog *d) {
        shown = d->get_data();
        d->reject();
    });
    view.online_search();
    // The PL prefix is dropped together with the space and dashes, unlike the FR prefix, which
    // stays part of the number.
    EXPECT_EQ(shown.value("nip").toString(), QStringLiteral("5260250274"));
    ASSERT_FALSE(sim.requests().isEmpty());
    EXPECT_EQ(sim.requests()[0].toObject().value("path").toString(), QStringLiteral("/api/search/nip/5260250274"));
}

// The status travels from the search into the form, from there into the record, and back into the
// label when the stored contractor is edited.
TEST_F(ContractorScreen, WhiteListStatusIsKeptWithTheContractor) {
    ContractorView view;
    prompts.texts = {QStringLiteral("5260250274")};
    // Accepted untouched, so the stored status can only have come from the search.
    test::on_next_modal<ContractorDialog>([](ContractorDialog *d) { d->accept(); });
    view.online_search();
    const auto stored = all_contractors();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].mf_status, QStringLiteral("Czynny"));
    QString shown;
    test::on_next_modal<ContractorDialog>([&](ContractorDialog *d) {
        shown = d->findChild<QLabel *>(QStringLiteral("mfStatusLabel"))->text();
        d->reject();
    });
    view.edit_contractor(stored[0].id);
    EXPECT_EQ(shown, QStringLiteral("Czynny"));
}

TEST_F(ContractorScreen, OnlineSearchAgainstASilentRegisterFallsBackToManualEntry) {
    // Set before the search starts, so that the register that never answers holds the test up only
    // briefly.
    qputenv("TARVALO_REGISTER_TIMEOUT_MS", "300");
    ContractorView view;
    // All nines pass the check digit (9 times 45 is 405, which leaves 9 modulo 11), so the number
    // does get as far as the registers.
    prompts.texts = {QStringLiteral("9999999999")};  // the white list never answers; VIES says invalid
    view.online_search();
    EXPECT_EQ(prompts.last()->title, QStringLiteral("Brak danych"));
    // The failed search must not stand in the way of entering the same number by hand.
    accept_next_form({{"nipEdit", "9999999999"}, {"nameEdit", "Ręczny"}});
    view.add_manually();
    EXPECT_EQ(all_contractors().size(), 1u);
}

// A contractor in use cannot be deleted, and the message says what holds it: settlements or
// invoices, with their count. One that nothing uses goes only after the question is answered with
// yes.
TEST_F(ContractorScreen, DeletionIsRefusedWhileInvoicesOrSettlementsUseTheContractor) {
    Session s = get_db();
    Contractor taxed, invoiced, unused;
    taxed.name = QStringLiteral("Urząd");
    taxed.nip = QStringLiteral("1");
    invoiced.name = QStringLiteral("Klient");
    invoiced.nip = QStringLiteral("2");
    unused.name = QStringLiteral("Wolny");
    unused.nip = QStringLiteral("3");
    // The contractors go in before the invoices, because each invoice needs the id its contractor
    // gets on insert.
    s.insert(taxed);
    s.insert(invoiced);
    s.insert(unused);
    // Counts up across all calls of the lambda, giving the numbers F/1 to F/5.
    int n = 0;
    auto invoice = [&](const Contractor &c, InvoiceType type) {
        Invoice inv = Invoice::new_record();
        inv.number = QStringLiteral("F/%1").arg(++n);
        inv.type = type;
        inv.contractor_id = c.id;
        s.insert(inv);
    };
    // One tax entry beside two VAT invoices: the message must speak of 1 settlement, so the
    // invoices may not be added to that count.
    invoice(taxed, InvoiceType::PODATEK);   // a manual tax entry
    invoice(taxed, InvoiceType::VAT);
    invoice(taxed, InvoiceType::VAT);
    // A correction counts as an invoice like any other, which makes 2 for this contractor.
    invoice(invoiced, InvoiceType::VAT);
    invoice(invoiced, InvoiceType::KOREKTA);
    // Committed and closed before the view exists, so that the view finds the records when it
    // reads the database.
    s.commit();
    s.close();

    ContractorView view;
    view.delete_contractor(taxed.id);
    EXPECT_TRUE(prompts.saw(Kind::Warning, QStringLiteral("Błąd"),
                            QStringLiteral("Nie można usunąć: Kontrahent przypisany do 1 rozliczeń (Podatki/ZUS/Inne).")));
    view.delete_contractor(invoiced.id);
    EXPECT_TRUE(prompts.saw(Kind::Warning, QStringLiteral("Błąd"),
                            QStringLiteral("Nie można usunąć: Kontrahent przypisany do 2 faktur.")));
    EXPECT_EQ(all_contractors().size(), 3u);

    prompts.clear();
    // Used up in order: the first deletion is declined and the second confirmed.
    prompts.answers = {false, true};
    view.delete_contractor(unused.id);
    EXPECT_TRUE(prompts.saw(Kind::Question, QStringLiteral("Potwierdź"), QStringLiteral("Czy usunąć kontrahenta Wolny?")));
    EXPECT_EQ(all_contractors().size(), 3u);
    view.delete_contractor(unused.id);
    EXPECT_EQ(all_contractors().size(), 2u);
    EXPECT_EQ(view.table()->rowCount(), 2);
}

TEST_F(ContractorScreen, ListShowsTheSixColumnsAndDoubleClickEdits) {
    Session s = get_db();
    Contractor c;
    c.nip = QStringLiteral("5260250274");
    c.name = QStringLiteral("Firma");
    c.address = QStringLiteral("Prosta 1");
    c.city = QStringLiteral("Łódź");
    c.email = QStringLiteral("a@b.pl");
    c.phone = QStringLiteral("123");
    s.insert(c);
    s.commit();
    s.close();

    ContractorView view;
    QTableWidget *t = view.table();
    QStringList headers, cells;
    // Headers and cells are collected in the same pass, so position i in both lists belongs to the
    // same column.
    for (int i = 0; i < t->columnCount(); ++i) {
        headers << t->horizontalHeaderItem(i)->text();
        cells << t->item(0, i)->text();
    }
    EXPECT_EQ(headers, (QStringList{"NIP", "Nazwa", "Adres", "Miasto", "Email", "Telefon"}));
    EXPECT_EQ(test::screen_texts(&view), "Kontrahenci | ~ | Pobierz i wstaw | Dodaj ręcznie");
    EXPECT_EQ(cells, (QStringList{"5260250274", "Firma", "Prosta 1", "Łódź", "a@b.pl", "123"}));

    accept_next_form({{"emailEdit", "nowy@b.pl"}});
    // The signal is emitted directly, without a mouse. The address column is hit, yet the whole
    // contractor opens and its email can be changed.
    emit t->cellDoubleClicked(0, 2);
    EXPECT_EQ(get_db().get<Contractor>(c.id)->email, QStringLiteral("nowy@b.pl"));
    // Column 4 is the email; the open table must show the new value without being rebuilt by the
    // test.
    EXPECT_EQ(t->item(0, 4)->text(), QStringLiteral("nowy@b.pl"));
}

TEST_F(ContractorScreen, EnterEditsTheCurrentRowAndDeleteAsksFirst) {
    Session s = get_db();
    // Beta is inserted first, so sorting by name puts Alfa, the later record, into row 0. A key
    // that went by the original order would open the wrong contractor.
    for (const char *name : {"Beta", "Alfa"}) {
        Contractor c;
        c.name = QString::fromUtf8(name);
        // Comparing with a std::string compares the characters; two plain char pointers would
        // compare addresses.
        c.nip = name == std::string("Beta") ? QStringLiteral("5260250274") : QStringLiteral("1132853869");
        s.insert(c);
    }
    s.commit();
    s.close();

    ContractorView view;
    view.show();
    QTableWidget *t = view.table();
    t->sortByColumn(1, Qt::AscendingOrder);  // the rows move: the key must act on the record shown
    t->setFocus();
    t->selectRow(0);
    QString opened;
    test::on_next_modal<ContractorDialog>([&](ContractorDialog *d) {
        opened = edit(d, "nameEdit")->text();
        d->reject();
    });
    QTest::keyClick(t, Qt::Key_Return);
    EXPECT_EQ(opened, QStringLiteral("Alfa"));

    // Declined at the first Delete and confirmed at the second, so both outcomes are seen on the
    // same row.
    prompts.answers = {false, true};
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_TRUE(prompts.saw(Kind::Question, QStringLiteral("Potwierdź"), QStringLiteral("Czy usunąć kontrahenta Alfa?")));
    EXPECT_EQ(all_contractors().size(), 2u);
    // Selects the row again, so the second key press does not depend on what the declined question
    // did to the selection.
    t->selectRow(0);
    QTest::keyClick(t, Qt::Key_Delete);
    const auto left = all_contractors();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, QStringLiteral("Beta"));
    EXPECT_EQ(t->rowCount(), 1);
}

// Runs the same slow search twice. The first is cancelled from the busy box and must leave no
// trace, even when the answer would have arrived; the second is left alone and must end in a
// filled form.
TEST_F(ContractorScreen, OnlineSearchWaitsBehindABusyBoxWhoseCancelStopsIt) {
    ContractorView view;
    prompts.texts = {QStringLiteral("5555555555")};  // answered only after 2.5 s
    QString title, text;
    bool moving = false;
    test::on_next_modal<BusyDialog>([&](BusyDialog *box) {
        title = box->windowTitle();
        text = box->text_label()->text();
        // A maximum of 0 makes the progress bar a moving one without a percentage, as fits a wait
        // of unknown length.
        moving = box->progress_bar()->maximum() == 0;
        box->cancel_button()->click();
    });
    QElapsedTimer clock;
    clock.start();
    view.online_search();
    // The answer takes 2.5 s, so returning within 2 s proves that the cancel ended the wait.
    EXPECT_LT(clock.elapsed(), 2000) << "returned only with the answer";
    EXPECT_EQ(title, QStringLiteral("Sprawdzanie kontrahenta"));
    EXPECT_EQ(text, QStringLiteral("Sprawdzanie NIP 5555555555 w rejestrach MF i VIES…"));
    EXPECT_TRUE(moving);
    // Cancelled: no form, no "nothing found", nothing stored, also once the answer would have come.
    QTest::qWait(2800);
    // The 2.8 s pause above outlasts the 2.5 s answer, so a late result would have shown itself by
    // now.
    EXPECT_EQ(prompts.shown.size(), 1);  // the NIP input only
    EXPECT_TRUE(all_contractors().empty());

    // Left to run, the same search fills the form.
    prompts.texts = {QStringLiteral("5555555555")};
    QString name;
    // This time only the form has a handler; nothing presses cancel in the busy box.
    test::on_next_modal<ContractorDialog>([&](ContractorDialog *d) {
        name = edit(d, "nameEdit")->text();
        d->accept();
    });
    view.online_search();
    EXPECT_EQ(name, QStringLiteral("FIRMA Z OPÓŹNIENIEM SP. Z O.O."));
    EXPECT_EQ(all_contractors().size(), 1u);
}

}  // namespace
