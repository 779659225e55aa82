// The contractor form: person mode, the status label, and the white-list and
// VIES checks against the register stand-in.
#include "gui/modal_helper.h"
#include "gui/register_fixture.h"
#include "gui/screen_texts.h"
#include "gui_qt/contractor_dialog.h"
#include "logic/record_data.h"

#include <QApplication>
#include <QStyle>
#include <cmath>
#include <QCheckBox>
#include <QRegularExpression>
#include "gui_qt/theme.h"
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QTest>
#include <QProgressBar>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

// Tests build a dialog from a map of field values, drive it by object name, then read back the
// widgets, get_data() and the prompts recorded so far. Since widgets are found by object name,
// those names are part of what the tests rely on and have to change together with the dialog.
class ContractorForm : public test::RegisterScreenTest {
protected:
    // findChild matches both name and type and gives null when nothing fits. The tests dereference
    // the result at once, so a misspelt name ends in a crash instead of a failed expectation.
    QLineEdit *edit(ContractorDialog &d, const char *name) { return d.findChild<QLineEdit *>(QLatin1String(name)); }
    QCheckBox *check(ContractorDialog &d, const char *name) { return d.findChild<QCheckBox *>(QLatin1String(name)); }
    QLabel *status(ContractorDialog &d) { return d.findChild<QLabel *>(QStringLiteral("mfStatusLabel")); }
    QPushButton *button(ContractorDialog &d, const char *name) { return d.findChild<QPushButton *>(QLatin1String(name)); }
    // Clicks and waits for the register check it started, if any, to be answered.
    void click(ContractorDialog &d, const char *name) {
        // The slot runs inside click(), so a check that starts has already set is_checking() when
        // the wait begins; a refused NIP starts none and the wait ends at once. The assertion
        // below returns from this helper alone, and the calling test carries on after a timeout.
        button(d, name)->click();
        ASSERT_TRUE(wait_until([&] { return !d.is_checking(); })) << name << " never finished";
    }
    // The colour the status label is given, invalid without one.
    static QColor status_colour(QLabel *label) {
        // The first match in the sheet counts and the pattern is not anchored, so a
        // background-color written before the text colour would be picked up instead. Six hex
        // digits are required: a named colour or a short #rgb reads as no colour.
        static const QRegularExpression re(QStringLiteral("color:\\s*(#[0-9a-fA-F]{6})"));
        const QRegularExpressionMatch m = re.match(label->styleSheet());
        return m.hasMatch() ? QColor(m.captured(1)) : QColor();
    }
    // "green" or "red", whichever the label's colour leans to.
    static QString tone(QLabel *label) {
        const QColor c = status_colour(label);
        // The empty string equals neither "green" nor "red", so an uncoloured label fails a
        // comparison with either one.
        if (!c.isValid()) return {};
        // A tie counts as red: #808080 has 128 in both channels and 128 > 128 is false.
        return c.green() > c.red() ? QStringLiteral("green") : QStringLiteral("red");
    }
};

TEST_F(ContractorForm, PersonModeJoinsAndSplitsTheName) {
    // The name splits at its first space once trimmed: stray blanks around it
    // must not empty the first name.
    const struct {
        // "Anna Maria Nowak" breaks after "Anna" and keeps the second space inside the last name.
        // "Cher" has no space, so the whole text becomes the first name and the last name stays
        // empty.
        const char *name, *first, *last;
    } splits[] = {{"Anna Maria Nowak", "Anna", "Maria Nowak"}, {"  Jan Kowalski ", "Jan", "Kowalski"}, {"Cher", "Cher", ""}};
    for (const auto &c : splits) {
        SCOPED_TRACE(c.name);
        ContractorDialog p(nullptr, {{"name", c.name}, {"is_person", true}});
        EXPECT_EQ(edit(p, "firstNameEdit")->text(), QString::fromUtf8(c.first));
        EXPECT_EQ(edit(p, "lastNameEdit")->text(), QString::fromUtf8(c.last));
    }

    ContractorDialog d(nullptr, {{"name", "Anna Maria Nowak"}, {"is_person", true}});
    EXPECT_TRUE(check(d, "personCheck")->isChecked());
    // The dialog is not shown here, so isVisible() would be false for all its fields.
    // isVisibleTo() tells whether the field would appear once the dialog does.
    EXPECT_FALSE(edit(d, "nameEdit")->isVisibleTo(&d));
    EXPECT_TRUE(edit(d, "firstNameEdit")->isVisibleTo(&d));

    edit(d, "firstNameEdit")->setText(QStringLiteral("  Jan "));
    edit(d, "lastNameEdit")->setText(QStringLiteral(" Kowalski  "));
    QVariantMap out = d.get_data();
    // The outer blanks of both parts must be gone and one space put between them; plain joining
    // would give "  Jan   Kowalski  ".
    EXPECT_EQ(out.value("name").toString(), QStringLiteral("Jan Kowalski"));
    EXPECT_TRUE(out.value("is_person").toBool());
    // QVariantMap returns its keys in ascending order, hence the sorted copy of the expected list.
    // Comparing whole lists catches an extra key as well as a missing one.
    EXPECT_EQ(QStringList(out.keys()), [] { QStringList k = contractor_data_keys(); k.sort(); return k; }());

    // Unticking returns to the single name, which is taken trimmed.
    check(d, "personCheck")->setChecked(false);
    EXPECT_TRUE(edit(d, "nameEdit")->isVisibleTo(&d));
    EXPECT_FALSE(edit(d, "lastNameEdit")->isVisibleTo(&d));
    edit(d, "nameEdit")->setText(QStringLiteral("  Firma  "));
    out = d.get_data();
    EXPECT_EQ(out.value("name").toString(), QStringLiteral("Firma"));
    EXPECT_FALSE(out.value("is_person").toBool());
}

TEST_F(ContractorForm, TitleAndRowsInOrder) {
    ContractorDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Dane kontrahenta"));
    EXPECT_TRUE(d.isModal());
    // One string holds the whole layout, so a moved, renamed or added row fails here. It lists the
    // single name row and both person rows together, although the form shows one or the other
    // depending on person mode.
    EXPECT_EQ(test::screen_texts(&d),
              "NIP: | Osoba Fizyczna | Nazwa: | Imię: | Nazwisko: | Adres: | Miasto: | Kod pocztowy: | Telefon: | "
              "Email: | Kraj: | Kod Kraju: | Czynny podatnik VAT | Status MF: | Nieznany | Podatnik VAT UE | "
              "Weryfikacja: | Weryfikuj MF | Weryfikuj VIES | Anuluj | ~");  // "Anuluj" shows while a check runs
}

TEST_F(ContractorForm, DefaultsAndStatusLabel) {
    ContractorDialog empty;
    EXPECT_EQ(edit(empty, "countryEdit")->text(), QStringLiteral("Polska"));
    EXPECT_EQ(edit(empty, "countryCodeEdit")->text(), QStringLiteral("PL"));
    EXPECT_TRUE(check(empty, "vatPayerCheck")->isChecked());
    EXPECT_FALSE(check(empty, "vatUeCheck")->isChecked());
    EXPECT_EQ(status(empty)->text(), QStringLiteral("Nieznany"));
    // A form opened without a status has an unstyled label. This differs from "Nieznany" passed in
    // as the status, which shows the same word but must have a colour, as
    // StatusColoursAreReadableInBothThemes requires.
    EXPECT_TRUE(status(empty)->styleSheet().isEmpty());

    ContractorDialog active(nullptr, {{"mf_status", "Czynny"}, {"is_vat_payer", false}});
    EXPECT_TRUE(tone(status(active)) == QLatin1String("green"));
    // Loading a stored status does not touch the VAT payer box: "Czynny" together with a false
    // flag leaves it cleared. A white-list check does set the box.
    EXPECT_FALSE(check(active, "vatPayerCheck")->isChecked());
    ContractorDialog exempt(nullptr, {{"mf_status", "Zwolniony"}});
    EXPECT_TRUE(tone(status(exempt)) == QLatin1String("red"));
    // A status is the register's text: markup in it is shown, not interpreted.
    ContractorDialog odd(nullptr, {{"mf_status", "<b>Czynny</b>"}});
    EXPECT_EQ(status(odd)->text(), QStringLiteral("<b>Czynny</b>"));
    // text() returns the raw string whatever the format, so the line above would pass even if the
    // tags were rendered as bold. The format is what proves they are shown literally.
    EXPECT_EQ(status(odd)->textFormat(), Qt::PlainText);
}

// Relative luminance contrast as the accessibility guidelines define it.
double contrast(const QColor &a, const QColor &b) {
    auto luminance = [](const QColor &c) {
        // Undoes the sRGB gamma for a channel between 0 and 1: a straight line near black and a
        // power curve above it. Contrast has to be worked out on linear light, not on the stored
        // values.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The result
    // runs from 1 for equal colours to 21 for black on white, and the 0.05 keeps the divisor above
    // zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(ContractorForm, StatusColoursAreReadableInBothThemes) {
    // The palette belongs to the whole application, so it is remembered here and put back after
    // the loops.
    const QPalette original = QApplication::palette();
    for (const QPalette &theme : {QApplication::style()->standardPalette(), dark_palette()}) {
        // The palette is set before the dialog is built, so that the label colour and the window
        // colour compared below come from the same theme.
        QApplication::setPalette(theme);
        for (const char *st : {"Czynny", "Zwolniony", "Nieznany"}) {
            ContractorDialog d(nullptr, {{"mf_status", st}});
            const QColor fg = status_colour(status(d));
            const QColor bg = d.palette().color(QPalette::Window);
            ASSERT_TRUE(fg.isValid()) << st;
            // 4.5:1 is the accessibility guidelines' minimum for text of normal size. The message
            // prints both colours, so a failure shows which pair to adjust.
            EXPECT_GE(contrast(fg, bg), 4.5) << st << " " << fg.name().toStdString() << " on " << bg.name().toStdString();
        }
    }
    QApplication::setPalette(original);
    // The measure itself: the old green on the dark background was 2.68:1.
    EXPECT_NEAR(contrast(QColor("#008000"), QColor("#2D2D2D")), 2.68, 0.01);
}

TEST_F(ContractorForm, WhiteListCheckFillsTheFormAndListsThreeAccounts) {
    // The VAT payer flag starts false, so finding the box ticked later proves that the check set
    // it. The dashes in the NIP must not stop the lookup.
    ContractorDialog d(nullptr, {{"nip", "526-025-02-74"}, {"is_vat_payer", false}});
    click(d, "verifyMfButton");
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->kind, Kind::Information);
    EXPECT_EQ(prompts.last()->title, QStringLiteral("MF Whitelist"));
    const QString text = prompts.last()->text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Status: Czynny\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Nazwa zaktualizowana.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Adres zaktualizowany (z MF).")));
    EXPECT_TRUE(text.contains(QStringLiteral("Konta bankowe:\n11114015601081110181488249\n")));
    // The third account is followed by a line of dots and the fourth must not appear: the message
    // lists at most three and marks that there are more.
    EXPECT_TRUE(text.contains(QStringLiteral("33114015601081110181488251\n...")));
    EXPECT_FALSE(text.contains(QStringLiteral("44114015601081110181488252")));

    EXPECT_EQ(status(d)->text(), QStringLiteral("Czynny"));
    EXPECT_TRUE(tone(status(d)) == QLatin1String("green"));
    EXPECT_TRUE(check(d, "vatPayerCheck")->isChecked());
    EXPECT_EQ(edit(d, "nameEdit")->text(), QStringLiteral("PRZYKŁADOWA SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ"));
    // The register's address is spread over three fields when a postal code follows the comma.
    // WhiteListAddressRules covers the forms that cannot be split this way.
    EXPECT_EQ(edit(d, "addressEdit")->text(), QStringLiteral("UL. ŚWIĘTOKRZYSKA 12"));
    EXPECT_EQ(edit(d, "postalCodeEdit")->text(), QStringLiteral("00-916"));
    EXPECT_EQ(edit(d, "cityEdit")->text(), QStringLiteral("WARSZAWA"));
}

TEST_F(ContractorForm, WhiteListAddressRules) {
    struct Case {
        const char *nip;
        const char *address_before;
        const char *address_after;
        const char *city_after;
        const char *status;
    };
    const Case cases[] = {
        // an address typed by hand stays, but the message still says it was updated
        {"5260250274", "Moja 1", "Moja 1", "", "Czynny"},
        // no comma: the whole text is the address
        {"1132853869", "", "ZIELONA 5 KRAKÓW", "", "Zwolniony"},
        // a comma but no postal code after it: the whole text, the city untouched
        {"9512345675", "", "UL. DŁUGA 1, WARSZAWA", "", "Czynny"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nip);
        // Without clearing, last() could return the previous case's prompt and hide a check that
        // showed nothing.
        prompts.clear();
        ContractorDialog d(nullptr, {{"nip", c.nip}, {"address", c.address_before}});
        click(d, "verifyMfButton");
        ASSERT_NE(prompts.last(), nullptr);
        EXPECT_TRUE(prompts.last()->text.contains(QStringLiteral("Adres zaktualizowany (z MF).")));
        EXPECT_EQ(edit(d, "addressEdit")->text(), QString::fromUtf8(c.address_after));
        // In the first case the city stays empty although the same NIP yields WARSZAWA on a blank
        // form. When the hand-typed address is kept, the register's city is not mixed into it.
        EXPECT_EQ(edit(d, "cityEdit")->text(), QString::fromUtf8(c.city_after));
        EXPECT_EQ(status(d)->text(), QString::fromUtf8(c.status));
    }
    // An exempt payer leaves the VAT payer box cleared and the label red.
    ContractorDialog d(nullptr, {{"nip", "1132853869"}});
    click(d, "verifyMfButton");
    // The box is ticked by default and no flag was passed in, so a cleared box comes from the
    // register's answer.
    EXPECT_FALSE(check(d, "vatPayerCheck")->isChecked());
    EXPECT_TRUE(tone(status(d)) == QLatin1String("red"));
}

TEST_F(ContractorForm, WhiteListFailuresAndEmptyNip) {
    // Repeated-digit NIPs such as this one pass the check digit rule, so they get as far as the
    // register. The NIP weights add up to 45; 45 * 7 = 315 leaves 7 when divided by 11, which
    // equals the last digit.
    ContractorDialog d(nullptr, {{"nip", "7777777777"}, {"name", "Bez zmian"}});
    click(d, "verifyMfButton");
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->kind, Kind::Warning);
    EXPECT_EQ(prompts.last()->title, QStringLiteral("MF Whitelist"));
    EXPECT_EQ(edit(d, "nameEdit")->text(), QStringLiteral("Bez zmian"));

    prompts.clear();
    ContractorDialog unknown(nullptr, {{"nip", "7740001454"}});
    click(unknown, "verifyMfButton");
    // A taxpayer missing from the register is an answer, not a failure, hence an information
    // prompt where the failed request above gave a warning. The default tick in the VAT payer box
    // is removed too.
    EXPECT_TRUE(prompts.saw(Kind::Information, QStringLiteral("MF Whitelist"), QStringLiteral("Status: Nieznany\nPodmiot nie figuruje w rejestrze\n")));
    EXPECT_FALSE(check(unknown, "vatPayerCheck")->isChecked());

    // An empty NIP asks nobody and says why.
    const int asked_before = int(sim.requests().size());
    // The NIP " - " is not an empty string but has nothing left once blanks and dashes are
    // removed, so it must count as empty.
    ContractorDialog blank(nullptr, {{"nip", " - "}});
    for (const char *button : {"verifyMfButton", "verifyViesButton"}) {
        prompts.clear();
        click(blank, button);
        ASSERT_NE(prompts.last(), nullptr) << button;
        EXPECT_EQ(prompts.last()->kind, Kind::Warning);
        EXPECT_EQ(prompts.last()->text, QStringLiteral("Wpisz NIP, aby sprawdzić kontrahenta w rejestrze."));
    }
    // The count is compared with the one taken before the clicks, because the lookups above have
    // already added requests to the same list.
    EXPECT_EQ(int(sim.requests().size()), asked_before);
}

TEST_F(ContractorForm, NipIsCleanedAndCheckedBeforeLookUpAndSave) {
    struct Case {
        const char *typed;
        const char *country;
        const char *problem;  // empty: accepted
        const char *saved;
    };
    // For 526025027 the weighted digit sum is 169, which leaves 4 when divided by 11, so
    // 5260250274 is valid and 5260250275 is not. 1234567890 gives 230 and a remainder of 10, which
    // no single digit can match. An empty country follows the Polish rules, and "52602502AB" has
    // ten characters but not ten digits. The Polish prefix is dropped in either case, while the
    // French one is kept and just the blank goes.
    const Case cases[] = {
        {"PL 526-025-02-74", "PL", "", "5260250274"},
        {"pl5260250274", "", "", "5260250274"},
        {" 526 025 02 74 ", "PL", "", "5260250274"},
        {"1234567890", "PL", "cyfra kontrolna", ""},
        {"5260250275", "PL", "cyfra kontrolna", ""},
        {"52602", "PL", "10 cyfr", ""},
        {"526025027412", "", "10 cyfr", ""},
        {"52602502AB", "PL", "10 cyfr", ""},
        // EU numbers keep their own format: no Polish length or check digit rule.
        {"FR 12345678901", "FR", "", "FR12345678901"},
        {"B0123", "NL", "", "B0123"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        ContractorDialog d(nullptr, {{"nip", c.typed}, {"country_code", c.country}, {"name", "Firma"}});
        // The dialog has to be visible first, because a refused accept() is recognised by the
        // window staying open.
        d.show();
        d.accept();
        const bool refused = *c.problem != 0;
        EXPECT_EQ(d.isVisible(), refused);
        // A dialog's result starts as Rejected, so a refusal leaves it untouched, while a
        // successful accept() sets Accepted and hides the window.
        EXPECT_EQ(d.result(), refused ? QDialog::Rejected : QDialog::Accepted);
        if (refused) {
            ASSERT_NE(prompts.last(), nullptr);
            EXPECT_EQ(prompts.last()->title, QStringLiteral("Nieprawidłowy NIP"));
            EXPECT_TRUE(prompts.last()->text.contains(QString::fromUtf8(c.problem))) << prompts.last()->text.toStdString();
            // Everything typed stays, the cursor waits in the NIP field.
            EXPECT_EQ(edit(d, "nipEdit")->text(), QString::fromUtf8(c.typed));
            EXPECT_EQ(edit(d, "nameEdit")->text(), QStringLiteral("Firma"));
            // focusWidget() on the dialog gives the child that would receive the keys, even if the
            // window is not the active one on the test machine.
            EXPECT_EQ(d.focusWidget(), edit(d, "nipEdit"));
        } else {
            EXPECT_TRUE(prompts.shown.isEmpty());
            EXPECT_EQ(d.get_data().value("nip").toString(), QString::fromUtf8(c.saved));
        }
    }
    // A wrong Polish NIP is refused before it is sent to either register.
    const int asked_before = int(sim.requests().size());
    // No country is given, so the Polish rules apply and five digits are refused. That must happen
    // for VIES too, although it also handles foreign numbers.
    ContractorDialog d(nullptr, {{"nip", "52602"}});
    for (const char *button : {"verifyMfButton", "verifyViesButton"}) {
        prompts.clear();
        click(d, button);
        ASSERT_NE(prompts.last(), nullptr);
        EXPECT_TRUE(prompts.last()->text.contains(QStringLiteral("10 cyfr")));
    }
    EXPECT_EQ(int(sim.requests().size()), asked_before);
    // The usual written form reaches the white list as ten digits.
    edit(d, "nipEdit")->setText(QStringLiteral("PL 526-025-02-74"));
    click(d, "verifyMfButton");
    EXPECT_EQ(sim.requests().last().toObject().value("path").toString(), QStringLiteral("/api/search/nip/5260250274"));
}

TEST_F(ContractorForm, ViesCheckAddressRulesAndOutcomes) {
    struct Case {
        const char *nip;
        const char *country;
        const char *message;
        bool valid;
        const char *address;
        const char *postal;
        const char *city;
        const char *country_name;
    };
    // The cases also cover the country code: an empty one counts as Poland and lower-case "fr" is
    // understood. "---" stands for data a member state does not disclose, so it must not land in
    // the fields, and the message then leaves out the line about the address.
    const Case cases[] = {
        {"5260250274", "PL", "VAT UE Ważny: Tak\nDane adresowe zaktualizowane.", true, "UL. ŚWIĘTOKRZYSKA 12", "00-916",
         "WARSZAWA", "Polska"},
        {"1132853869", "", "VAT UE Ważny: Tak\nDane adresowe zaktualizowane.", true, "ZIELONA 5 KRAKÓW", "", "", "Polska"},
        {"12345678901", "fr", "VAT UE Ważny: Tak\nDane adresowe zaktualizowane.", true, "1 RUE DE LA PAIX", "75002",
         "PARIS", "Francja"},
        {"123456789", "DE", "VAT UE Ważny: Tak\n", true, "", "", "", "Niemcy"},  // "---" name and address
        {"7740001454", "PL", "VAT UE Ważny: Nie\n", false, "", "", "", "Polska"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.country) + c.nip);
        prompts.clear();
        // The VAT UE box starts as the opposite of the expected result, so the check has to change
        // it in both directions.
        ContractorDialog d(nullptr, {{"nip", c.nip}, {"country_code", c.country}, {"is_vat_ue", !c.valid}});
        click(d, "verifyViesButton");
        EXPECT_TRUE(prompts.saw(Kind::Information, QStringLiteral("VIES"), QString::fromUtf8(c.message)))
            << (prompts.last() ? prompts.last()->text.toStdString() : std::string("nothing shown"));
        EXPECT_EQ(check(d, "vatUeCheck")->isChecked(), c.valid);
        EXPECT_EQ(edit(d, "addressEdit")->text(), QString::fromUtf8(c.address));
        EXPECT_EQ(edit(d, "postalCodeEdit")->text(), QString::fromUtf8(c.postal));
        EXPECT_EQ(edit(d, "cityEdit")->text(), QString::fromUtf8(c.city));
        EXPECT_EQ(edit(d, "countryEdit")->text(), QString::fromUtf8(c.country_name));
    }

    prompts.clear();
    // Nine digits would be refused as a Polish NIP; the DE country code lets the number through to
    // the service, which then reports the fault.
    ContractorDialog fault(nullptr, {{"nip", "503503503"}, {"country_code", "DE"}});
    click(fault, "verifyViesButton");
    EXPECT_TRUE(prompts.saw(Kind::Warning, QStringLiteral("VIES"), QStringLiteral("Błąd: Usługa VIES państwa członkowskiego jest chwilowo niedostępna. Spróbuj później.")));
}

TEST_F(ContractorForm, SecondLookUpTakesBackWhatTheFirstFilled) {
    struct Case {
        const char *button;
        const char *country;
        const char *unknown_nip;
        const char *note;
    };
    const Case cases[] = {
        {"verifyMfButton", "PL", "7740001454", "Podmiot nie figuruje w rejestrze"},
        {"verifyViesButton", "PL", "7740001454", "VAT UE Ważny: Nie"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        ContractorDialog d(nullptr, {{"nip", "5260250274"}, {"country_code", c.country}});
        click(d, c.button);
        ASSERT_FALSE(edit(d, "nameEdit")->text().isEmpty());
        // These two assertions make sure the first lookup really filled the form. Otherwise the
        // empty fields expected further down would prove nothing.
        ASSERT_EQ(edit(d, "postalCodeEdit")->text(), QStringLiteral("00-916"));
        // What the user changes or adds afterwards is theirs and stays.
        edit(d, "cityEdit")->setText(QStringLiteral("Warszawa-Wola"));
        edit(d, "phoneEdit")->setText(QStringLiteral("22 123 45 67"));

        prompts.clear();
        edit(d, "nipEdit")->setText(QString::fromUtf8(c.unknown_nip));
        click(d, c.button);
        ASSERT_NE(prompts.last(), nullptr);
        EXPECT_EQ(prompts.last()->kind, Kind::Information);
        EXPECT_TRUE(prompts.last()->text.contains(QString::fromUtf8(c.note))) << prompts.last()->text.toStdString();
        // Fields the first lookup filled and the user left alone are emptied, so one company's
        // name and address cannot be saved under another company's NIP. The city was edited by
        // hand in between and is therefore kept.
        EXPECT_EQ(edit(d, "nameEdit")->text(), QString());
        EXPECT_EQ(edit(d, "addressEdit")->text(), QString());
        EXPECT_EQ(edit(d, "postalCodeEdit")->text(), QString());
        EXPECT_EQ(edit(d, "cityEdit")->text(), QStringLiteral("Warszawa-Wola"));
        EXPECT_EQ(edit(d, "phoneEdit")->text(), QStringLiteral("22 123 45 67"));
    }
}

TEST_F(ContractorForm, WhiteListStatusTravelsWithTheData) {
    ContractorDialog d(nullptr, {{"nip", "1132853869"}});
    // The label of such a form reads "Nieznany", but the data carries an empty status, which keeps
    // "not asked" apart from a status that was stored.
    EXPECT_EQ(d.get_data().value("mf_status").toString(), QString());  // not asked yet
    click(d, "verifyMfButton");
    EXPECT_EQ(d.get_data().value("mf_status").toString(), QStringLiteral("Zwolniony"));
    ContractorDialog reopened(nullptr, {{"nip", "1132853869"}, {"mf_status", "Czynny"}});
    // A stored status comes back out without a new check, so opening and saving a record does not
    // lose it.
    EXPECT_EQ(reopened.get_data().value("mf_status").toString(), QStringLiteral("Czynny"));
}

TEST_F(ContractorForm, RegisterThatNeverAnswersLeavesTheFormUsable) {
    // The register does not answer 9999999999, so the check can end just by timing out. A short
    // limit of 300 ms lets that happen well before click() gives up waiting.
    qputenv("TARVALO_REGISTER_TIMEOUT_MS", "300");
    ContractorDialog d(nullptr, {{"nip", "9999999999"}, {"name", "Ręcznie"}});
    d.show();
    click(d, "verifyMfButton");
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->kind, Kind::Warning);
    EXPECT_EQ(prompts.last()->title, QStringLiteral("MF Whitelist"));
    EXPECT_TRUE(prompts.last()->text.startsWith(QStringLiteral("Błąd: ")));

    edit(d, "nipEdit")->setText(QStringLiteral("999999999"));
    // The country has to change along with the number: under PL the nine digits would be refused
    // locally and the register would not be asked.
    edit(d, "countryCodeEdit")->setText(QStringLiteral("DE"));
    click(d, "verifyViesButton");
    EXPECT_EQ(prompts.last()->kind, Kind::Warning);
    // The prompts are not cleared between the two checks, so the title shows that this warning is
    // the second one and not the white list's again.
    EXPECT_EQ(prompts.last()->title, QStringLiteral("VIES"));

    // Still open, still editable, and what was typed by hand is kept.
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.isEnabled());
    EXPECT_EQ(edit(d, "nameEdit")->text(), QStringLiteral("Ręcznie"));
    edit(d, "cityEdit")->setText(QStringLiteral("Gdańsk"));
    EXPECT_EQ(d.get_data().value("city").toString(), QStringLiteral("Gdańsk"));
    // Qt returns null when no override cursor is left, so this also catches one that was set more
    // often than it was restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the wait cursor is gone
}

TEST_F(ContractorForm, ACheckRunsWithoutFreezingTheFormAndCanBeCancelled) {
    // 5555555555 is answered only after 2.5 s.
    struct Case {
        const char *button;
        const char *idle_text;
    };
    const Case cases[] = {{"verifyMfButton", "Weryfikuj MF"}, {"verifyViesButton", "Weryfikuj VIES"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        prompts.clear();
        ContractorDialog d(nullptr, {{"nip", "5555555555"}, {"name", "Wpisana"}});
        d.show();
        QElapsedTimer clock;
        clock.start();
        // Clicked directly and not through the click() helper, which would wait for the check to
        // end and miss the state in between.
        button(d, c.button)->click();
        // An answer takes 2.5 s, so a click that blocked on it could not return within the 1000 ms
        // allowed here.
        EXPECT_LT(clock.elapsed(), 1000) << "the click waited for the register";
        ASSERT_TRUE(d.is_checking());
        EXPECT_EQ(button(d, c.button)->text(), QStringLiteral("Sprawdzanie…"));
        EXPECT_FALSE(button(d, "verifyMfButton")->isEnabled());
        EXPECT_FALSE(button(d, "verifyViesButton")->isEnabled());
        auto *bar = d.findChild<QProgressBar *>(QStringLiteral("checkingBar"));
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->accessibleName(), QStringLiteral("Sprawdzanie w rejestrze"));
        QPushButton *cancel = button(d, "cancelCheckButton");
        EXPECT_TRUE(cancel->isVisible());
        EXPECT_EQ(cancel->text(), QStringLiteral("Anuluj"));
        // Both check buttons are disabled now, including the one just clicked, so the focus has to
        // move to a button that can still be used from the keyboard.
        EXPECT_EQ(d.focusWidget(), cancel);

        // The window goes on: timers fire and typing reaches the fields while the register is silent.
        bool ticked = false;
        // A timer of the same thread fires when the event loop runs, so the flag proves that the
        // loop is not blocked. The dialog is the timer's context object, which drops the callback
        // if the dialog goes away first.
        QTimer::singleShot(50, &d, [&] { ticked = true; });
        ASSERT_TRUE(wait_until([&] { return ticked; }, 1000));
        QTest::keyClicks(edit(d, "phoneEdit"), QStringLiteral("601"));
        EXPECT_EQ(edit(d, "phoneEdit")->text(), QStringLiteral("601"));
        // The check must still be running here, or the typing above would not have been tested
        // during a check.
        EXPECT_TRUE(d.is_checking());

        cancel->click();
        // Cancelling takes effect within the click itself; nothing is waited for before the form
        // returns to its idle state.
        EXPECT_FALSE(d.is_checking());
        EXPECT_EQ(button(d, c.button)->text(), QString::fromUtf8(c.idle_text));
        EXPECT_TRUE(button(d, c.button)->isEnabled());
        EXPECT_FALSE(cancel->isVisible());
        EXPECT_FALSE(bar->isVisible());
        // The answer the register would still give changes nothing and shows nothing.
        QTest::qWait(3000);
        // The 3 s wait outlasts the 2.5 s the register needs and keeps handling events, so a late
        // answer would have been delivered by now.
        EXPECT_TRUE(prompts.shown.isEmpty());
        EXPECT_EQ(edit(d, "nameEdit")->text(), QStringLiteral("Wpisana"));
        EXPECT_EQ(edit(d, "addressEdit")->text(), QString());
        EXPECT_EQ(status(d)->text(), QStringLiteral("Nieznany"));
        EXPECT_EQ(edit(d, "phoneEdit")->text(), QStringLiteral("601"));
        EXPECT_TRUE(d.isVisible());

        // Escape during a check stops the check, not the form; a check left to run fills the form.
        button(d, c.button)->click();
        ASSERT_TRUE(d.is_checking());
        // Escape closes a QDialog by default, so the dialog has to catch it while a check is
        // running.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.is_checking());
        EXPECT_TRUE(d.isVisible());
        // The third check on the same dialog also shows that two cancelled ones leave it able to
        // start again and finish normally.
        click(d, c.button);
        // The register's name replaces the typed "Wpisana", unlike a typed address, which
        // WhiteListAddressRules expects to be kept.
        EXPECT_EQ(edit(d, "nameEdit")->text(), QStringLiteral("FIRMA Z OPÓŹNIENIEM SP. Z O.O."));
        EXPECT_EQ(edit(d, "postalCodeEdit")->text(), QStringLiteral("00-001"));
        ASSERT_NE(prompts.last(), nullptr);
        EXPECT_EQ(prompts.last()->kind, Kind::Information);
    }
}

TEST_F(ContractorForm, ClosingTheFormDuringACheckLeavesNothingBehind) {
    {
        // The inner block makes the destructor run while the request is still open, with the
        // fixture and its recorded prompts still alive to be looked at afterwards.
        ContractorDialog d(nullptr, {{"nip", "9999999999"}});  // never answered
        d.show();
        button(d, "verifyMfButton")->click();
        ASSERT_TRUE(d.is_checking());
    }  // destroyed mid-request: the request is aborted and its thread waited for
    // Handling events for a moment gives anything the aborted request left in the queue a chance
    // to run, so a late prompt or a call into the destroyed dialog would surface inside this test.
    QTest::qWait(100);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

}  // namespace
