// Choosing and creating the invoice's contractor: the list, the NIP entry
// checks, the registers' pre-fill and the existing-NIP rule.
#include "gui/invoice_dialog_fixture.h"
#include "gui/modal_helper.h"
#include "gui/register_fixture.h"
#include "gui_qt/busy_dialog.h"
#include "gui_qt/contractor_dialog.h"
#include "gui_qt/nip_entry_dialog.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <QJsonObject>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

// Every dialog here is modal, so one click() runs the whole conversation before it returns.
// Handlers and list answers therefore have to be queued before the click. A number in
// prompts.items is a position in the contractor list: 0 is the entry for a new contractor, 1 the
// first stored one.
class ContractorChoice : public test::RegisterScreenTest {
protected:
    test::TempSettings settings_;

    static Contractor stored(const QString &name, const QString &nip) {
        Contractor c;
        c.name = name;
        c.nip = nip;
        // The row is committed so that the dialog's own reading of the database finds it. Callers
        // compare the id of the returned copy with the dialog's choice, so c must carry its id
        // after the insert.
        Session s = get_db();
        s.insert(c);
        s.commit();
        return c;
    }

    // Answers the NIP entry dialog, then lets `form` act on the contractor form.
    static void answer_nip(const QString &code, const QString &number, std::function<void(ContractorDialog *)> form) {
        // Captured by copy, because the handler runs when a later click opens the dialog, long
        // after answer_nip() and its arguments are gone.
        test::on_next_modal<NipEntryDialog>([=](NipEntryDialog *entry) {
            entry->code_edit()->setText(code);
            entry->number_edit()->setText(number);
            // The form's handler has to be waiting before accept(), since accepting the entry is
            // what leads on to the contractor form. With an empty `form` nothing is registered for
            // that dialog.
            if (form) test::on_next_modal<ContractorDialog>(form);
            entry->accept();
        });
    }

    // The name must be the object name of a QLineEdit inside the form: findChild() returns null
    // for an unknown one, and the result is used at once.
    static QString field(ContractorDialog *d, const char *name) {
        return d->findChild<QLineEdit *>(QLatin1String(name))->text();
    }

    std::vector<Contractor> contractors() { return get_db().select<Contractor>(); }
};

TEST_F(ContractorChoice, TheListOffersNewFirstThenTheContractorsByName) {
    stored(QStringLiteral("Zeta"), QStringLiteral("1111111111"));
    // Alfa is stored second and has the higher NIP, so neither insertion order nor NIP order would
    // put it first. Only sorting by name gives the expected list.
    const Contractor alfa = stored(QStringLiteral("Alfa"), QStringLiteral("2222222222"));
    InvoiceDialog d;
    prompts.items << 1;
    d.main_tab()->contractor_button()->click();
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->kind, Kind::Item);
    EXPECT_EQ(prompts.last()->title, QStringLiteral("Wybierz Kontrahenta"));
    EXPECT_EQ(prompts.last()->text, QStringLiteral("Kontrahent:\n   [ + DODAJ NOWEGO KONTRAHENTA + ]\n"
                                                   "2222222222 - Alfa\n1111111111 - Zeta"));
    ASSERT_TRUE(d.contractor());
    EXPECT_EQ(d.contractor()->id, alfa.id);
    // The contractor was stored with a name and a NIP alone, so just the separator of the address
    // line is left after the last break.
    EXPECT_EQ(d.main_tab()->contractor_label()->text(), QStringLiteral("<b>Alfa</b><br>NIP: 2222222222<br>, "));
    // Cancelling the list keeps the contractor.
    d.main_tab()->contractor_button()->click();
    // The single queued answer was used by the first click, so this second list gets none and
    // counts as cancelled.
    EXPECT_EQ(d.contractor()->id, alfa.id);
}

TEST_F(ContractorChoice, TheNipEntryChecksCodeAndNumber) {
    // A null refusal marks an entry that must be accepted, and then the last two members hold its
    // cleaned form. In refused cases those two are null and are not read. Cleaning differs by
    // country: " 526-025-02-74 " and "PL 526-025-02-74" both become 5260250274, while "DE12345678"
    // keeps its prefix.
    const struct {
        const char *code, *number, *refusal, *accepted_code, *accepted_number;
    } cases[] = {
        {"pl", " 526-025-02-74 ", nullptr, "PL", "5260250274"},
        {"de", "DE12345678", nullptr, "DE", "DE12345678"},
        {"", "", nullptr, "", ""},
        {"P1", "5260250274", "Kod kraju musi składać się z 2 liter (np. PL).", nullptr, nullptr},
        {"DE", "12_34", "NIP może zawierać tylko litery i cyfry.", nullptr, nullptr},
        {"PL", "52602502AB", "Polski NIP musi składać się wyłącznie z cyfr.", nullptr, nullptr},
        {"PL", "526025027", "Polski NIP musi mieć 10 znaków (wpisano 9).", nullptr, nullptr},
        // The usual written form is a Polish NIP; a wrong check digit is refused before any register is asked.
        {"PL", "PL 526-025-02-74", nullptr, "PL", "5260250274"},
        {"PL", "1234567890",
         "NIP „1234567890” jest nieprawidłowy: cyfra kontrolna się nie zgadza. Sprawdź, czy nie ma literówki.", nullptr,
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.number);
        // Cleared for each case, or a refusal from an earlier one would break the check that an
        // accepted entry showed no prompt.
        prompts.clear();
        NipEntryDialog entry;
        EXPECT_EQ(entry.windowTitle(), QStringLiteral("Dane Kontrahenta"));
        entry.code_edit()->setText(QString::fromUtf8(c.code));
        entry.number_edit()->setText(QString::fromUtf8(c.number));
        // The dialog must be visible beforehand, otherwise isVisible() would be false in any case
        // and could not show that a refusal leaves it open.
        entry.show();
        entry.accept();
        if (c.refusal) {
            EXPECT_NE(entry.result(), QDialog::Accepted);
            EXPECT_TRUE(entry.isVisible());
            EXPECT_TRUE(prompts.saw(Kind::Warning, QStringLiteral("Błąd"), QString::fromUtf8(c.refusal)));
        } else {
            EXPECT_EQ(entry.result(), QDialog::Accepted);
            EXPECT_EQ(entry.country_code(), QString::fromUtf8(c.accepted_code));
            EXPECT_EQ(entry.number(), QString::fromUtf8(c.accepted_number));
            EXPECT_TRUE(prompts.shown.isEmpty());
        }
    }
}

TEST_F(ContractorChoice, ANewPolishContractorIsPrefilledFromTheRegistersStoredAndSelected) {
    InvoiceDialog d;
    // The values are copied out while the form is open, because the expectations run after the
    // click has returned.
    QMap<QString, QString> seen;
    bool vat_ue = false;
    // Capturing by reference works because the form runs inside the click() below, while these
    // locals are still alive.
    answer_nip(QStringLiteral("PL"), QStringLiteral("5260250274"), [&](ContractorDialog *form) {
        for (const char *name : {"nipEdit", "nameEdit", "addressEdit", "postalCodeEdit", "cityEdit"}) {
            seen[QString::fromLatin1(name)] = field(form, name);
        }
        vat_ue = form->findChild<QCheckBox *>(QStringLiteral("vatUeCheck"))->isChecked();
        // Accepted without typing anything, so what is stored comes from the entered number and
        // the registers.
        form->accept();
    });
    prompts.items << 0;
    d.main_tab()->contractor_button()->click();
    EXPECT_EQ(seen.value("nipEdit"), QStringLiteral("5260250274"));
    EXPECT_EQ(seen.value("nameEdit"), QStringLiteral("PRZYKŁADOWA SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ"));
    EXPECT_EQ(seen.value("addressEdit"), QStringLiteral("UL. ŚWIĘTOKRZYSKA 12"));
    EXPECT_EQ(seen.value("postalCodeEdit"), QStringLiteral("00-916"));
    EXPECT_EQ(seen.value("cityEdit"), QStringLiteral("WARSZAWA"));
    EXPECT_TRUE(vat_ue);
    EXPECT_TRUE(prompts.saw(Kind::Information, QStringLiteral("Sukces"), QStringLiteral("Dodano i wybrano nowego kontrahenta.")));
    const std::vector<Contractor> all = contractors();
    ASSERT_EQ(all.size(), 1u);
    // The REGON and the status were not among the fields read from the form. They are checked on
    // the stored row, to show that this register data is saved as well.
    EXPECT_EQ(all[0].regon, QStringLiteral("012345678"));
    EXPECT_EQ(all[0].mf_status, QStringLiteral("Czynny"));
    ASSERT_TRUE(d.contractor());
    EXPECT_EQ(d.contractor()->id, all[0].id);

    // The same number again selects the stored contractor and stores nothing new.
    prompts.clear();
    InvoiceDialog again;
    // Typed with dashes this time, so the stored contractor is found only if the number is cleaned
    // to 5260250274 before it is compared.
    answer_nip(QStringLiteral("PL"), QStringLiteral("526-025-02-74"), [](ContractorDialog *form) { form->accept(); });
    prompts.items << 0;
    again.main_tab()->contractor_button()->click();
    EXPECT_TRUE(prompts.saw(Kind::Warning, QStringLiteral("Informacja"),
                            QStringLiteral("Kontrahent o NIP 5260250274 już istnieje. Zostanie wybrany.")));
    EXPECT_EQ(contractors().size(), 1u);
    ASSERT_TRUE(again.contractor());
    EXPECT_EQ(again.contractor()->id, all[0].id);
}

TEST_F(ContractorChoice, BuyersWithoutNipAreNeverTakenForEachOther) {
    // Both buyers go through the same steps with an empty country and number. If an empty NIP
    // counted as a match, the second round would select Jan Nowak instead of storing Anna
    // Kowalska.
    const QStringList names{QStringLiteral("Jan Nowak"), QStringLiteral("Anna Kowalska")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        prompts.clear();
        InvoiceDialog d;
        answer_nip(QString(), QString(), [name](ContractorDialog *form) {
            form->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(name);
            form->accept();
        });
        prompts.items << 0;
        d.main_tab()->contractor_button()->click();
        // Manual entry asks no register.
        EXPECT_FALSE(prompts.saw(Kind::Information, QStringLiteral("Brak Danych"),
                                 QStringLiteral("Nie znaleziono danych podmiotu lub bazy są niedostępne. Wprowadź dane "
                                                "ręcznie.")));
        ASSERT_TRUE(d.contractor());
        EXPECT_EQ(d.contractor()->name, name);
    }
    const std::vector<Contractor> all = contractors();
    ASSERT_EQ(all.size(), 2u);
    // isNull() is stricter than isEmpty(): the column must hold no value at all, and an empty
    // string would fail here.
    for (const Contractor &c : all) EXPECT_TRUE(c.nip.isNull());
}

TEST_F(ContractorChoice, AForeignNumberUnknownToTheRegistersIsEnteredByHand) {
    InvoiceDialog d;
    QString country;
    answer_nip(QStringLiteral("IT"), QStringLiteral("IT00743110157"), [&](ContractorDialog *form) {
        country = field(form, "countryEdit");
        // Rejecting the prefilled form has to undo the whole choice: the checks at the end expect
        // no contractor on the invoice and none in the database.
        form->reject();
    });
    prompts.items << 0;
    d.main_tab()->contractor_button()->click();
    EXPECT_TRUE(prompts.saw(Kind::Information, QStringLiteral("Brak Danych"),
                            QStringLiteral("Nie znaleziono danych podmiotu lub bazy są niedostępne. Wprowadź dane "
                                           "ręcznie.")));
    EXPECT_EQ(country, QStringLiteral("Zagranica"));
    // VIES was asked for the number without the prefix typed with it.
    bool asked = false;
    // All recorded requests are searched, so the test does not depend on their number or order.
    // Country and number must stand in the same body, though: IT00743110157 has to arrive as IT
    // and 00743110157 together.
    for (const QJsonValue &r : sim.requests()) {
        const QString body = r.toObject().value("body").toString();
        asked = asked || (body.contains(QStringLiteral("<urn:countryCode>IT</urn:countryCode>")) &&
                          body.contains(QStringLiteral("<urn:vatNumber>00743110157</urn:vatNumber>")));
    }
    EXPECT_TRUE(asked);
    EXPECT_FALSE(d.contractor());
    EXPECT_TRUE(contractors().empty());
}

TEST_F(ContractorChoice, CancellingTheRegisterCheckLeavesTheNumberForEntryByHand) {
    InvoiceDialog d;
    // Three dialogs follow one another, and each handler registers the next one before it closes
    // its own, since closing it is what moves the flow on.
    test::on_next_modal<NipEntryDialog>([](NipEntryDialog *entry) {
        entry->code_edit()->setText(QStringLiteral("PL"));
        entry->number_edit()->setText(QStringLiteral("5555555555"));  // answered only after 2.5 s
        test::on_next_modal<BusyDialog>([](BusyDialog *box) {
            test::on_next_modal<ContractorDialog>([](ContractorDialog *form) {
                // The typed number survives the cancelled check, while the name stays empty
                // because no register answer was used.
                EXPECT_EQ(field(form, "nipEdit"), QStringLiteral("5555555555"));
                EXPECT_EQ(field(form, "nameEdit"), QString());
                form->reject();
            });
            QTest::keyClick(box, Qt::Key_Escape);
        });
        entry->accept();
    });
    prompts.items << 0;
    QElapsedTimer clock;
    clock.start();
    d.main_tab()->contractor_button()->click();
    // The limit lies below the 2.5 s the answer takes, so waiting for the register would fail even
    // if the form then opened correctly.
    EXPECT_LT(clock.elapsed(), 2000);
    // A cancelled check is not the same as a search that found nothing, so the message about
    // missing data must stay away.
    EXPECT_FALSE(prompts.saw(Kind::Information, QStringLiteral("Brak Danych"),
                             QStringLiteral("Nie znaleziono danych podmiotu lub bazy są niedostępne. Wprowadź dane "
                                            "ręcznie.")));
    EXPECT_FALSE(d.contractor());
    EXPECT_TRUE(contractors().empty());
}

}  // namespace
