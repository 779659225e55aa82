// The invoice editor's loading and saving through its widgets: the payment
// check, what payments store, number proposals, corrections of a chain, the
// edit lock, refusals that keep the form, and lines that reload unchanged.
#include "gui/invoice_dialog_fixture.h"
#include "logic/clock.h"
#include "support/db_dump.h"
#include "support/invoice_fixtures.h"
#include "database/relations.h"
#include "logic/money.h"

#include <QTabWidget>
#include <functional>
#include <QTextEdit>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

class InvoiceSaving : public test::InvoiceDialogTest {
protected:
    void SetUp() override {
        InvoiceDialogTest::SetUp();
        add_company();
        // The buyer is stored before each test because a sale without one is refused, which would
        // hide whatever else a test wants to check.
        buyer_ = add_contractor(QStringLiteral("Odbiorca"), QStringLiteral("9512345678"));
    }

    // A sale of one line: net 100.00 at 23 %, so gross 123.00.
    std::unique_ptr<InvoiceDialog> sale_of_123() {
        // Returned through a pointer because a dialog can be neither copied nor moved.
        auto d = std::make_unique<InvoiceDialog>();
        d->select_contractor(buyer_);
        add_line(*d, QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("100"));
        return d;
    }

    static void set_payments(InvoiceDialog &d, const QList<std::pair<QString, QString>> &rows) {
        // Rows are added until there are enough, but surplus ones are not removed. A caller that
        // passes fewer rows than the tab holds leaves the rest as they were.
        PaymentsTab *p = d.payments_tab();
        while (p->rows().size() < rows.size()) p->add_button()->click();
        for (int i = 0; i < rows.size(); ++i) {
            p->rows()[i]->method_combo()->setCurrentText(rows[i].first);
            p->rows()[i]->amount_edit()->setText(rows[i].second);
            // setText() does not emit editingFinished, which Qt sends only when a user leaves the
            // field or presses Enter. Emitting it by hand makes the tab react as it would after
            // typing.
            emit p->rows()[i]->amount_edit()->editingFinished();
        }
    }

    std::vector<Invoice> invoices() { return get_db().select<Invoice>(); }
    // Comparing a dump from before a save with one from after it shows whether a refused save
    // wrote anything, without naming tables or columns.
    QString dump() {
        Session s = get_db();
        return test::database_dump(s);
    }

    Contractor buyer_;
};

TEST_F(InvoiceSaving, PaymentRowsMustMatchTheGrossWithinFiveGrosze) {
    // The first payment is 100.00 in both cases. With 23.04 the sum is 123.04, 0.04 off the gross
    // of 123.00 and still accepted; with 23.06 it is 123.06, and 0.06 is too much.
    const struct {
        const char *second;
        bool saved;
    } cases[] = {{"23.04", true}, {"23.06", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        prompts_.clear();
        auto d = sale_of_123();
        set_payments(*d, {{QStringLiteral("Przelew"), QStringLiteral("100.00")},
                          {QStringLiteral("Przelew"), QString::fromUtf8(c.second)}});
        // Taken once the form is filled in, so that only the save itself can make a difference.
        const QString before = dump();
        d->save_button()->click();
        EXPECT_EQ(d->result() == QDialog::Accepted, c.saved);
        // What follows describes a refusal, so the accepted case stops here.
        if (c.saved) continue;
        EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd kwoty"),
                                 QStringLiteral("Suma płatności (123.06) nie zgadza się z wartością brutto faktury "
                                                "(123.00).\nRóżnica: 0.06.\n\nProszę poprawić kwoty w zakładce "
                                                "Płatności.")))
            << (prompts_.last() ? prompts_.last()->text.toStdString() : "");
        // Nothing stored, everything typed still there, the payments in front.
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(d->payments_tab()->rows()[1]->amount_text(), QStringLiteral("23.06"));
        EXPECT_EQ(items(*d)->rowCount(), 1);
        EXPECT_EQ(d->tabs()->currentIndex(), 1);
    }
    // Two attempts, one invoice: the one stored by the accepted case.
    EXPECT_EQ(invoices().size(), 1u);
}

TEST_F(InvoiceSaving, PaymentsStoreMethodPaidAmountDateAndParts) {
    // Two different days, so that the stored dates show which payment row they were taken from.
    const QDate transfer_due(2026, 12, 28), cash_day(2026, 12, 1);
    // The number of parts is 0 for a single method, which is kept on the invoice itself, and 2
    // when methods are mixed. In the mixed case only the 23.00 in cash counts as paid, so the
    // invoice of 123.00 stays unpaid.
    const struct {
        const char *name;
        QList<std::pair<QString, QString>> rows;
        bool tick_paid;
        const char *method;
        bool paid;
        double paid_amount;
        size_t parts;
    } cases[] = {
        {"cash", {{QStringLiteral("Gotówka"), QStringLiteral("123.00")}}, false, "Gotówka", true, 123.0, 0},
        {"transfer with the box", {{QStringLiteral("Przelew"), QStringLiteral("123.00")}}, true, "Przelew", true, 123.0, 0},
        {"transfer", {{QStringLiteral("Przelew"), QStringLiteral("123.00")}}, false, "Przelew", false, 0.0, 0},
        {"mixed",
         {{QStringLiteral("Przelew"), QStringLiteral("100.00")}, {QStringLiteral("Gotówka"), QStringLiteral("23.00")}},
         false, "Mieszana (Wiele metod)", false, 23.0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto d = sale_of_123();
        set_payments(*d, c.rows);
        for (PaymentRowWidget *row : d->payments_tab()->rows()) {
            row->set_due_date(PaymentRowWidget::is_transfer_like(row->method()) ? transfer_due : cash_day);
        }
        // click() is used rather than setChecked(), because only a click also emits the clicked
        // signal, as a user would.
        if (c.tick_paid) d->payments_tab()->paid_box()->click();
        // The second of slack keeps the later comparison true even if the stored time has lost its
        // fraction of a second.
        const QDateTime before = tarvalo::clock::now_warsaw().addSecs(-1);
        d->save_button()->click();
        // saved_id() is dereferenced just below, so the test must stop here if the save was
        // refused. The last prompt then tells why.
        ASSERT_EQ(d->result(), QDialog::Accepted) << (prompts_.last() ? prompts_.last()->text.toStdString() : "");
        Session s = get_db();
        const Invoice inv = *s.get<Invoice>(*d->saved_id());
        EXPECT_EQ(inv.payment_method, QString::fromUtf8(c.method));
        EXPECT_EQ(inv.is_paid, c.paid);
        // The fallback of -1 makes a missing amount fail everywhere, including the unpaid
        // transfer, where a fallback of 0 would pass unnoticed.
        EXPECT_NEAR(inv.paid_amount.value_or(-1), c.paid_amount, 1e-9);
        EXPECT_NEAR(inv.total_gross.value_or(0), 123.0, 1e-9);
        // Three sources for the payment date: nothing paid leaves it empty, the ticked box uses
        // the moment of saving, and cash uses the day in its own row. The mixed case falls under
        // the last, through its cash part.
        if (c.paid_amount == 0.0) {
            EXPECT_FALSE(inv.paid_date.isValid());
        } else if (c.tick_paid) {
            EXPECT_GE(inv.paid_date, before);  // the moment of saving
        } else {
            EXPECT_EQ(inv.paid_date.date(), cash_day);
        }
        // The expected deadline follows the first row. In the mixed case that is the transfer's 28
        // December, not the 1 December of the cash part.
        EXPECT_EQ(inv.payment_deadline.date(), c.rows.first().first == QStringLiteral("Gotówka") ? cash_day : transfer_due);
        const std::vector<InvoicePaymentBreakdown> parts = payment_breakdowns_of(s, inv.id);
        // The sizes have to agree before the loop uses the same index in both lists. The parts are
        // also expected in the order of the rows.
        ASSERT_EQ(parts.size(), c.parts);
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].payment_method, c.rows[int(i)].first);
            EXPECT_NEAR(parts[i].amount.value_or(0), c.rows[int(i)].second.toDouble(), 1e-9);
        }
    }
}

TEST_F(InvoiceSaving, IssueDateChangesProposeNumbersAndAnEditKeepsItsMonth) {
    auto d = sale_of_123();
    // Past dates of one year: numbering refuses months that have not begun.
    d->main_tab()->issue_date_edit()->setDate(QDate(2025, 11, 5));
    EXPECT_EQ(d->main_tab()->number_edit()->text(), QStringLiteral("1/2025"));
    // Nothing has been saved yet, so asking again yields the same 1/2025: a proposal does not use
    // up a number.
    d->main_tab()->renumber_button()->click();
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Numeracja"),
                             QStringLiteral("Wygenerowano nowy numer: 1/2025\nZapisz fakturę aby zatwierdzić.")));
    d->save_button()->click();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    const qint64 id = *d->saved_id();

    // This editor stays open while another invoice is saved further down, so its later renumbering
    // has to take account of a number stored after it was opened.
    InvoiceDialog edit(nullptr, InvoiceCategory::SALES, id);
    EXPECT_EQ(edit.windowTitle(), QStringLiteral("Edycja Faktura Sprzedaży"));
    EXPECT_EQ(edit.main_tab()->number_edit()->text(), QStringLiteral("1/2025"));
    EXPECT_EQ(edit.contractor()->id, buyer_.id);
    edit.main_tab()->issue_date_edit()->setDate(QDate(2025, 11, 30));
    // Still November, so the invoice gets its own number back. The prompt accordingly speaks of
    // restoring a number, where the new invoice above was told of a generated one.
    edit.main_tab()->renumber_button()->click();
    EXPECT_EQ(prompts_.last()->text, QStringLiteral("Przywrócono numer: 1/2025\nZapisz fakturę aby zatwierdzić."));

    // Another new invoice of the same month takes the next number.
    auto next = sale_of_123();
    next->main_tab()->issue_date_edit()->setDate(QDate(2025, 11, 30));
    // 1/2025 is stored by now, so the proposal made on the date change moves on to the next
    // number.
    EXPECT_EQ(next->main_tab()->number_edit()->text(), QStringLiteral("2/2025"));
    next->save_button()->click();
    ASSERT_EQ(next->result(), QDialog::Accepted);

    // Moved to another month, the edited invoice is numbered anew, under yearly numbering too.
    edit.main_tab()->issue_date_edit()->setDate(QDate(2025, 12, 2));
    const QString renumbered = edit.main_tab()->number_edit()->text();
    // The test does not fix the new number. It requires only that it is neither the invoice's old
    // one nor the one taken in the meantime, and that exactly the number shown is stored.
    EXPECT_NE(renumbered, QStringLiteral("1/2025"));
    EXPECT_NE(renumbered, QStringLiteral("2/2025"));
    edit.save_button()->click();
    ASSERT_EQ(edit.result(), QDialog::Accepted) << prompts_.last()->text.toStdString();
    EXPECT_EQ(get_db().get<Invoice>(id)->number, renumbered);
}

TEST_F(InvoiceSaving, ACorrectionOfACorrectedInvoiceCorrectsTheLastOfTheChain) {
    qint64 first = 0, last = 0;
    {
        Session s = get_db();
        // The parent decides the type: without one the document is an ordinary VAT invoice, with
        // one it is a correction of that parent.
        const auto stored = [&](const QString &number, QDateTime issued, std::optional<qint64> parent, double net) {
            test::NewInvoice fields;
            fields.type = parent ? InvoiceType::KOREKTA : InvoiceType::VAT;
            fields.date_issue = issued;
            fields.parent_id = parent;
            test::NewItem item;
            item.net_price = net;
            return test::add_invoice(s, fields, {item}, number);
        };
        first = stored(QStringLiteral("F/1"), test::day(2026, 10, 1), std::nullopt, 100.0);
        // K/1 points to F/1 and K/2 points to K/1, not to F/1. The end of the chain can thus be
        // reached from F/1 only by following the links step by step.
        const qint64 c1 = stored(QStringLiteral("K/1"), test::day(2026, 10, 5), first, 90.0);
        last = stored(QStringLiteral("K/2"), test::day(2026, 10, 9), c1, 80.0);
        s.commit();
    }
    // The last argument is the invoice to correct. The first of the chain is passed on purpose, to
    // make the dialog move on to K/2 by itself.
    InvoiceDialog d(nullptr, InvoiceCategory::SALES, std::nullopt, std::nullopt, first);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Korekta Faktury"));
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Przekierowanie"),
                             QStringLiteral("Wybrany dokument posiada już korekty.\nSystem automatycznie przełączył się "
                                            "na ostatnią korektę w łańcuchu:\nNr: K/2 z dn. 09.10.2026")));
    EXPECT_EQ(d.main_tab()->corrected_label()->text(),
              QStringLiteral("Nr: K/2 z dn. 09.10.2026 | Brak numeru KSeF (Faktura lokalna)"));
    EXPECT_EQ(items(d)->rowCount(), 1);
    // The three documents have prices of 100, 90 and 80, so 80.00 proves that the lines were taken
    // from K/2.
    EXPECT_EQ(cell(d, 0, InvoiceItemsTable::Price), QStringLiteral("80.00"));
    ASSERT_EQ(d.payments_tab()->rows().size(), 1);

    d.main_tab()->correction_help_button()->click();
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("Pomoc - Korekty"));
    EXPECT_TRUE(prompts_.last()->text.contains(QStringLiteral("Instrukcja Wystawiania Korekt")));

    // Without a reason it is refused, with the reason field in front.
    d.show();
    d.save_button()->click();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Błąd"),
                             QStringLiteral("Dla faktury korygującej wymagane jest podanie przyczyny korekty.")));
    EXPECT_NE(d.result(), QDialog::Accepted);
    // focusWidget() gives the child that holds the focus within this dialog even when the window
    // is not the active one, so the check does not depend on the desktop.
    EXPECT_EQ(d.focusWidget(), d.main_tab()->correction_reason_edit());

    d.main_tab()->correction_reason_edit()->setText(QStringLiteral("Zwrot towaru"));
    // Combo positions count from 0 and the stored effects from 1, so position 1 is saved as 2.
    d.main_tab()->correction_type_combo()->setCurrentIndex(1);
    d.select_contractor(buyer_);  // the stored chain names no buyer; a sale needs one
    d.save_button()->click();
    ASSERT_EQ(d.result(), QDialog::Accepted) << prompts_.last()->text.toStdString();
    const Invoice saved = *get_db().get<Invoice>(*d.saved_id());
    EXPECT_EQ(saved.type, InvoiceType::KOREKTA);
    // The link must go to K/2, although the dialog was opened for F/1; otherwise the chain would
    // fork.
    EXPECT_EQ(saved.parent_id, last);
    EXPECT_EQ(saved.correction_reason, QStringLiteral("Zwrot towaru"));
    EXPECT_EQ(saved.correction_effect, 2);  // "2 - Skutek w dacie wystawienia faktury korygującej"
    EXPECT_EQ(saved.related_invoice_number, QStringLiteral("K/2"));
}

TEST_F(InvoiceSaving, AnInvoiceAcceptedByKsefOpensReadOnly) {
    qint64 id = 0;
    {
        Session s = get_db();
        test::NewInvoice fields;
        fields.date_issue = test::day(2026, 9, 1);
        test::NewItem item;
        item.net_price = 10.0;
        id = test::add_invoice(s, fields, {item}, QStringLiteral("FV/9"));
        // The fixture stores an ordinary invoice, and the KSeF number added here is the only thing
        // that sets it apart as accepted. It has to be committed before the dialog loads the row.
        s.exec(QStringLiteral("UPDATE invoices SET ksef_number = ? WHERE id = ?"),
               {QStringLiteral("5260250274-20260901-ABCDEF123456-7F"), id});
        s.commit();
    }
    InvoiceDialog d(nullptr, InvoiceCategory::SALES, id);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edycja Faktura Sprzedaży [TYLKO DO ODCZYTU]"));
    EXPECT_FALSE(d.save_button()->isEnabled());
    EXPECT_EQ(d.save_button()->text(), QStringLiteral("Zablokowane (KSeF)"));
    EXPECT_EQ(d.save_button()->toolTip(), QStringLiteral("Dokument wysłany do KSeF nie podlega edycji."));
    // The dialog is not shown in this test, so isVisible() would be false for the banner.
    // isVisibleTo() asks whether it would appear together with the dialog.
    EXPECT_TRUE(d.banner()->isVisibleTo(&d));
    EXPECT_EQ(d.banner()->text(), QStringLiteral("BLOKADA EDYCJI:\nDokument został zatwierdzony w KSeF.\n\nAby zmienić "
                                                 "dane, musisz wystawić fakturę korygującą."));
    const QString before = dump();
    // Called directly because a disabled button ignores click(). The lock must hold in save()
    // itself and not just in the state of the button.
    d.save();
    EXPECT_EQ(dump(), before);
}

TEST_F(InvoiceSaving, ARefusedPurchaseKeepsEverythingTypedAndFocusesTheNumber) {
    const Contractor supplier = add_contractor(QStringLiteral("Hurtownia"), QStringLiteral("1132853869"));
    InvoiceDialog d(nullptr, InvoiceCategory::PURCHASE);
    d.show();
    d.select_contractor(supplier);
    add_line(d, QStringLiteral("Papier"), QStringLiteral("2"), QStringLiteral("10"));
    d.main_tab()->notes_edit()->setPlainText(QStringLiteral("Dostawa w piątek"));
    d.main_tab()->issue_date_edit()->setDate(QDate(2026, 12, 3));
    EXPECT_EQ(d.main_tab()->receipt_date_edit()->date(), QDate(2026, 12, 3));  // follows until changed
    d.main_tab()->receipt_date_edit()->setDate(QDate(2026, 12, 7));
    d.main_tab()->issue_date_edit()->setDate(QDate(2026, 12, 4));
    // The receipt date was set to the 7th by hand, so moving the issue date from the 3rd to the
    // 4th no longer pulls it along.
    EXPECT_EQ(d.main_tab()->receipt_date_edit()->date(), QDate(2026, 12, 7));
    // Another tab is put in front, so that finding tab 0 afterwards is the work of the refusal and
    // not the state it started from.
    d.tabs()->setCurrentIndex(2);
    d.save_button()->click();
    EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Brak Numeru"),
                             QStringLiteral("Dla faktur zakupu wymagane jest podanie numeru dokumentu (Oryginalny "
                                            "numer faktury).")));
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(invoices().empty());
    EXPECT_EQ(d.tabs()->currentIndex(), 0);
    EXPECT_EQ(d.focusWidget(), d.main_tab()->number_edit());
    EXPECT_EQ(cell(d, 0, InvoiceItemsTable::Quantity), QStringLiteral("2"));
    EXPECT_EQ(d.main_tab()->notes_edit()->toPlainText(), QStringLiteral("Dostawa w piątek"));

    // The number was the only thing missing. The same dialog can then be saved without entering
    // anything again, which shows that the refusal left the form usable.
    d.main_tab()->number_edit()->setText(QStringLiteral("FZ/12/2026"));
    d.save_button()->click();
    ASSERT_EQ(d.result(), QDialog::Accepted) << prompts_.last()->text.toStdString();
    const Invoice saved = invoices().front();
    EXPECT_EQ(saved.number, QStringLiteral("FZ/12/2026"));
    EXPECT_EQ(saved.category, InvoiceCategory::PURCHASE);
    EXPECT_EQ(saved.receipt_date.date(), QDate(2026, 12, 7));
    EXPECT_EQ(saved.notes, QStringLiteral("Dostawa w piątek"));
}

TEST_F(InvoiceSaving, ASaleThatCouldNotBeIssuedIsRefusedBeforeItIsNumbered) {
    InvoiceDialog d;
    d.show();
    add_line(d, QStringLiteral("Usługa"), QStringLiteral("1"), QStringLiteral("100"));
    // The negative quantity is the second fault of this sale, next to the missing buyer. Each is
    // expected to be reported by its own save attempt.
    add_line(d, QStringLiteral("Zwrot"), QStringLiteral("-1"), QStringLiteral("10"));
    d.main_tab()->notes_edit()->setPlainText(QStringLiteral("Uwagi"));
    const QString number = d.main_tab()->number_edit()->text();
    const QString before = dump();
    // The expected widget is given as a function so that it is looked up after the refusal, at the
    // moment the focus is compared.
    struct Step {
        const char *what;
        QString title;
        std::function<QWidget *()> focused;
    };
    // The order matters: the missing buyer is reported first, and the faulty line comes up only
    // once a buyer has been chosen.
    const Step steps[] = {
        {"no buyer", QStringLiteral("Brak nabywcy"), [&] { return static_cast<QWidget *>(d.main_tab()->contractor_button()); }},
        {"negative quantity", QStringLiteral("Błąd pozycji"), [&] { return static_cast<QWidget *>(d.main_tab()->items()); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // Each round starts on the third tab, because the refusal has to bring the first one back
        // to the front.
        d.tabs()->setCurrentIndex(2);
        d.save_button()->click();
        ASSERT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
        EXPECT_EQ(prompts_.last()->title, step.title) << prompts_.last()->text.toStdString();
        EXPECT_EQ(d.tabs()->currentIndex(), 0);
        EXPECT_EQ(d.focusWidget(), step.focused());
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(d.main_tab()->number_edit()->text(), number);
        EXPECT_EQ(d.main_tab()->notes_edit()->toPlainText(), QStringLiteral("Uwagi"));
        // This removes the first fault for the next round. After the last round it merely selects
        // the same buyer again.
        d.select_contractor(buyer_);
    }
    // Row 1 holds the line with quantity -1, so the user is taken to the faulty line and not just
    // to the table.
    EXPECT_EQ(items(d)->currentRow(), 1);
    type_cell(d, 1, InvoiceItemsTable::Quantity, QStringLiteral("1"));
    // With the quantity corrected the lines come to 100 + 10 = 110 net, and 23 % VAT makes that
    // 135.30. The payment must match, or the save would fail on the amount check instead.
    set_payments(d, {{QStringLiteral("Przelew"), QStringLiteral("135.30")}});
    d.save_button()->click();
    ASSERT_EQ(d.result(), QDialog::Accepted) << prompts_.last()->text.toStdString();
    EXPECT_EQ(invoices().front().sequence_number, 1);  // the refusals took no number
}

TEST_F(InvoiceSaving, UntouchedLinesSaveBackToTheSameValues) {
    auto d = sale_of_123();
    choose_price_mode(*d, QStringLiteral("Brutto"));
    type_cell(*d, 0, InvoiceItemsTable::Quantity, QStringLiteral("3"));
    // In gross mode three pieces at this price make 100.00. The long fraction is deliberate: a
    // price cut to 33.33 on reloading would give 3 × 33.33 = 99.99 on the next save.
    type_cell(*d, 0, InvoiceItemsTable::Price, QStringLiteral("33.333333333333336"));
    add_line(*d, QStringLiteral("Szkolenie"), QStringLiteral("0.5"), QStringLiteral("99.99"), QStringLiteral("zw"));
    d->save_button()->click();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    const qint64 id = *d->saved_id();
    // Reads the lines from the database on each call, so the comparison is between stored values
    // and not with what a dialog still holds.
    const auto stored_items = [&] {
        Session s = get_db();
        return items_of(s, id);
    };
    const std::vector<InvoiceItem> first = stored_items();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(format_money(first[0].gross_value), QStringLiteral("100.00"));

    // Both rounds are compared with the very first save and not with the one before, so small
    // rounding differences that build up would show.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        InvoiceDialog edit(nullptr, InvoiceCategory::SALES, id);
        EXPECT_EQ(edit.main_tab()->price_mode_combo()->currentText(), QStringLiteral("Brutto"));
        // The quantity was typed as 3 and comes back as 3.0. The text may change on reloading; the
        // amounts behind it may not.
        EXPECT_EQ(cell(edit, 0, InvoiceItemsTable::Quantity), QStringLiteral("3.0"));
        EXPECT_EQ(cell(edit, 1, InvoiceItemsTable::Price), QStringLiteral("99.99"));
        EXPECT_EQ(items(edit)->vat_combo(1)->currentText(), QStringLiteral("zw"));
        edit.save_button()->click();
        ASSERT_EQ(edit.result(), QDialog::Accepted) << prompts_.last()->text.toStdString();
        const std::vector<InvoiceItem> again = stored_items();
        ASSERT_EQ(again.size(), 2u);
        for (size_t i = 0; i < again.size(); ++i) {
            // EXPECT_DOUBLE_EQ allows only a few units in the last binary place, so a value
            // rounded to grosze on the way would not pass.
            EXPECT_DOUBLE_EQ(again[i].gross_value, first[i].gross_value);
            EXPECT_DOUBLE_EQ(again[i].net_price, first[i].net_price);
            EXPECT_EQ(again[i].vat_rate_name, first[i].vat_rate_name);
        }
    }
}

TEST_F(InvoiceSaving, AnnotationsAndTermsAreStoredAsTickedAndComeBack) {
    auto d = sale_of_123();
    AnnotationsTab *a = d->annotations_tab();
    a->split_payment_box()->setChecked(true);
    a->margin_box()->setChecked(true);
    // The choice is made by the text shown to the user, while the code DZIELA is what gets stored
    // and what margin_code() returns after loading.
    a->select_margin(QStringLiteral("dzieła sztuki"));  // by its display text
    a->order_box()->setChecked(true);                   // the number left empty
    a->order_date_edit()->setDate(QDate(2026, 11, 2));
    a->contract_number_edit()->setText(QStringLiteral("U/1"));  // box not ticked: nothing stored
    d->save_button()->click();
    ASSERT_EQ(d->result(), QDialog::Accepted) << prompts_.last()->text.toStdString();
    const qint64 id = *d->saved_id();
    Invoice inv = *get_db().get<Invoice>(id);
    EXPECT_TRUE(inv.is_split_payment);
    EXPECT_FALSE(inv.is_exempt);
    EXPECT_EQ(inv.margin_procedure_type, QStringLiteral("DZIELA"));
    EXPECT_TRUE(inv.transaction_order_number.isEmpty());
    // The ticked order box keeps its date even though the number is empty. The contract is the
    // opposite case: a number was typed, but without the tick neither number nor date is stored.
    EXPECT_EQ(inv.transaction_order_date.date(), QDate(2026, 11, 2));
    EXPECT_TRUE(inv.transaction_contract_number.isEmpty());
    EXPECT_FALSE(inv.transaction_contract_date.isValid());

    InvoiceDialog edit(nullptr, InvoiceCategory::SALES, id);
    AnnotationsTab *b = edit.annotations_tab();
    EXPECT_TRUE(b->split_payment_box()->isChecked());
    EXPECT_TRUE(b->margin_box()->isChecked());
    EXPECT_EQ(b->margin_code(), QStringLiteral("DZIELA"));
    // The order number was stored empty, so the date alone has to be enough for the box to come
    // back ticked.
    EXPECT_TRUE(b->order_box()->isChecked());
    EXPECT_TRUE(b->order_date_edit()->isVisibleTo(b));
    EXPECT_EQ(b->order_date_edit()->date(), QDate(2026, 11, 2));
    EXPECT_FALSE(b->contract_box()->isChecked());
    EXPECT_FALSE(b->contract_number_edit()->isVisibleTo(b));
    // Clearing the margin box empties its choice and stores none.
    b->margin_box()->setChecked(false);
    EXPECT_EQ(b->margin_code(), QString());
    edit.save_button()->click();
    ASSERT_EQ(edit.result(), QDialog::Accepted) << prompts_.last()->text.toStdString();
    // Read again from the database, since the earlier copy still holds the margin code from the
    // first save.
    inv = *get_db().get<Invoice>(id);
    EXPECT_TRUE(inv.margin_procedure_type.isEmpty());
}

}  // namespace
