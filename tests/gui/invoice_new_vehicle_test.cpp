// The editor's triangular-procedure box and the new means of transport: what
// they store, what comes back, and refusals that point at the field at fault.
#include "gui/invoice_dialog_fixture.h"
#include "gui_qt/new_vehicle_part.h"

#include <QSpinBox>
#include <QTabWidget>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

// SetUp provides a company and a foreign buyer, and car_sale returns an unsaved dialog whose
// vehicle data are complete. A test changes something in it, presses save and then looks at the
// database row, at the prompts or at a second dialog opened on the saved id.
class NewVehicleEditing : public test::InvoiceDialogTest {
protected:
    void SetUp() override {
        InvoiceDialogTest::SetUp();
        add_company();
        buyer_ = add_contractor(QStringLiteral("Käufer GmbH"), QStringLiteral("9512345678"));
    }

    // A sale of one car with the vehicle part filled in.
    std::unique_ptr<InvoiceDialog> car_sale() {
        auto d = std::make_unique<InvoiceDialog>();
        d->select_contractor(buyer_);
        add_line(*d, QStringLiteral("Samochód osobowy"), QStringLiteral("1"), QStringLiteral("100000"));
        AnnotationsTab *a = d->annotations_tab();
        // Switches the vehicle on. The details below count only while this box is ticked;
        // StoredAndShownAgain shows that unticking it empties them in the stored invoice.
        a->new_vehicle_box()->setChecked(true);
        NewVehiclePart *v = a->new_vehicle_part();
        v->first_use_edit()->setDate(QDate(2026, 1, 15));
        // Looks the entry up by its data code, which is also what the invoice stores, so the test
        // does not depend on the label shown.
        v->kind_combo()->setCurrentIndex(v->kind_combo()->findData(QStringLiteral("LAND")));
        v->usage_edit()->setText(QStringLiteral("12 km"));
        v->number_edit()->setText(QStringLiteral("WVWZZZ1KZ6W000001"));
        return d;
    }

    Contractor buyer_;
};

TEST_F(NewVehicleEditing, StoredAndShownAgain) {
    auto d = car_sale();
    d->annotations_tab()->triangular_box()->setChecked(true);
    d->annotations_tab()->new_vehicle_part()->art_42_5_box()->setChecked(true);
    // The dialog is not shown in this test, so isVisible() would be false in any case; isHidden()
    // tells whether the part itself was hidden.
    EXPECT_FALSE(d->annotations_tab()->new_vehicle_part()->isHidden());
    d->save_button()->click();
    ASSERT_TRUE(d->saved_id()) << (prompts_.last() ? prompts_.last()->text.toStdString() : "");
    const Invoice inv = *get_db().get<Invoice>(*d->saved_id());
    EXPECT_TRUE(inv.is_triangular);
    EXPECT_TRUE(inv.is_new_transport_intra);
    // car_sale leaves the line number alone, so 1 is the editor's own starting value, which fits
    // the single line of the invoice.
    EXPECT_EQ(inv.new_vehicle_line, 1);
    EXPECT_EQ(inv.new_vehicle_first_use.date(), QDate(2026, 1, 15));
    EXPECT_EQ(inv.new_vehicle_kind, QStringLiteral("LAND"));
    EXPECT_EQ(inv.new_vehicle_usage, QStringLiteral("12 km"));
    EXPECT_EQ(inv.new_vehicle_number, QStringLiteral("WVWZZZ1KZ6W000001"));
    EXPECT_TRUE(inv.new_vehicle_art_42_5);

    InvoiceDialog again(nullptr, InvoiceCategory::SALES, inv.id);
    const AnnotationsTab *a = again.annotations_tab();
    EXPECT_TRUE(a->triangular_box()->isChecked());
    const DraftNewVehicle v = a->new_vehicle();
    EXPECT_TRUE(v.on);
    EXPECT_EQ(v.first_use, QDate(2026, 1, 15));
    EXPECT_EQ(v.usage, QStringLiteral("12 km"));
    EXPECT_TRUE(v.art_42_5);

    // Cleared, nothing of the vehicle stays.
    again.annotations_tab()->new_vehicle_box()->setChecked(false);
    again.save_button()->click();
    ASSERT_TRUE(again.saved_id());
    // Read by the first id, which proves that the second dialog updated the same row.
    const Invoice cleared = *get_db().get<Invoice>(inv.id);
    EXPECT_FALSE(cleared.is_new_transport_intra);
    EXPECT_TRUE(cleared.new_vehicle_usage.isEmpty());
    EXPECT_FALSE(cleared.new_vehicle_first_use.isValid());
}

// Each case takes a complete vehicle, spoils one thing and states the warning and the widget that
// must end up with the focus.
TEST_F(NewVehicleEditing, IncompleteVehicleIsRefusedAtItsField) {
    struct Case {
        const char *fault;
        std::function<void(NewVehiclePart *)> spoil;
        // A function and not a pointer, because each case builds its own dialog and the widget
        // exists only then.
        std::function<QWidget *(NewVehiclePart *)> field;
        const char *text;
    };
    // The invoice has one line, so row 2 does not exist; 31 December 2005 lies one day before the
    // earliest date allowed; two spaces count as no usage at all.
    const Case cases[] = {
        {"line", [](NewVehiclePart *v) { v->line_spin()->setValue(2); },
         [](NewVehiclePart *v) -> QWidget * { return v->line_spin(); },
         "Wiersz 2 nie istnieje: faktura ma 1 pozycji.\nPodaj numer wiersza, w którym wykazano dostawę nowego środka "
         "transportu."},
        {"date", [](NewVehiclePart *v) { v->first_use_edit()->setDate(QDate(2005, 12, 31)); },
         [](NewVehiclePart *v) -> QWidget * { return v->first_use_edit(); },
         "Podaj datę dopuszczenia nowego środka transportu do użytku (od 2006-01-01 do 2050-01-01)."},
        {"hours", [](NewVehiclePart *v) {
             // With the kind WATER the message asks for working hours, so this case covers the
             // wording by kind as well as the blank field.
             v->kind_combo()->setCurrentIndex(v->kind_combo()->findData(QStringLiteral("WATER")));
             v->usage_edit()->setText(QStringLiteral("  "));
         },
         [](NewVehiclePart *v) -> QWidget * { return v->usage_edit(); }, "Podaj liczbę godzin roboczych używania."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        // saw() must find this case's warning and not one left from the case before.
        prompts_.clear();
        auto d = car_sale();
        NewVehiclePart *v = d->annotations_tab()->new_vehicle_part();
        c.spoil(v);
        d->save_button()->click();
        EXPECT_FALSE(d->saved_id());
        EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Nowy środek transportu"), QString::fromUtf8(c.text)))
            << (prompts_.last() ? prompts_.last()->text.toStdString() : "");
        // Saving was refused for a field on the annotations tab, so the editor has to bring that
        // tab, index 2, to the front.
        EXPECT_EQ(d->tabs()->currentIndex(), 2);
        // Asks the dialog which child last took the focus; this works without an active window.
        EXPECT_EQ(d->focusWidget(), c.field(v));
        EXPECT_TRUE(d->annotations_tab()->new_vehicle_box()->isChecked());  // kept as typed
    }
    // Three refused saves have left no row behind, not even a partial one.
    EXPECT_TRUE(get_db().select<Invoice>().empty());
}

}  // namespace
