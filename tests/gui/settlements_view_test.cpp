// The settlements screen: thread rows, filters kept across runs, manual
// entries under the type filters and deleting with its refusals.
#include "gui/modal_helper.h"
#include "logic/clock.h"
#include "gui/settlement_fixture.h"
#include "gui_qt/settlements/group_payment_dialog.h"
#include "gui_qt/settlements/manual_entry_dialog.h"
#include "gui_qt/settlements/settlements_model.h"
#include "gui_qt/settlements/settlements_view.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QBrush>
#include <QTableView>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

// Drives a SettlementsView through its table, filters and dialogs, then checks the model, the
// recorded message boxes, the stored settings or the database. Each test adds its invoices before
// it builds the view; manual entries go in afterwards through the view's own dialog. A handler for
// a modal dialog is registered before the call that opens it. Helpers address rows by their
// current position, which sorting, filtering or reloading can change, so tests look a row up again
// by its number. Filters and sort order pass from one view to the next through the "Settlements"
// settings store.
class SettlementsScreen : public test::SettlementScreenTest {
protected:
    static QVariant cell(const SettlementsView &view, int row, int column, int role = Qt::DisplayRole) {
        return view.model()->index(row, column).data(role);
    }
    static QString text(const SettlementsView &view, int row, int column) { return cell(view, row, column).toString(); }
    // A cell with no brush for the role converts to a default QBrush, whose colour is black.
    static QColor colour(const SettlementsView &view, int row, int column, int role) {
        return cell(view, row, column, role).value<QBrush>().color();
    }
    static int rows(const SettlementsView &view) { return view.model()->rowCount(); }
    // The buttons' cell of a row, when the row has them.
    static QWidget *actions(const SettlementsView &view, int row) {
        // indexWidget() gives null when no widget is set on the cell, and callers use that to tell
        // rows with buttons from rows without.
        return view.table()->indexWidget(view.model()->index(row, SettlementsModel::kActions));
    }
    QStringList row_texts(const SettlementsView &view, int row) {
        QStringList out;
        for (int c = 0; c < 9; ++c) out << text(view, row, c);
        return out;
    }
    // Matches by prefix because a thread with corrections shows a suffix, as in "FV/1 (+1 kor.)".
    // The first match in the current order wins, so one test's numbers should not be prefixes of
    // each other: "FV/1" would also find "FV/10". Returns -1 when nothing matches.
    int row_of(const SettlementsView &view, const QString &number_prefix) {
        for (int r = 0; r < rows(view); ++r)
            if (text(view, r, 1).startsWith(number_prefix)) return r;
        return -1;
    }
    QStringList numbers(const SettlementsView &view) {
        QStringList out;
        for (int r = 0; r < rows(view); ++r) out << text(view, r, 1);
        // Sorted so that a comparison does not depend on the view's order; expected lists must be
        // written in this order too.
        out.sort();
        return out;
    }
    void add_manual(SettlementsView &view, const QString &type, const QString &description) {
        test::on_next_modal<ManualEntryDialog>([type, description](ManualEntryDialog *d) {
            // The dialog's fields are found by object name, so renaming them there makes
            // findChild() return null here.
            d->findChild<QComboBox *>(QStringLiteral("typeCombo"))->setCurrentText(type);
            d->findChild<QLineEdit *>(QStringLiteral("descriptionEdit"))->setText(description);
            d->accept();
        });
        view.add_manual();
    }
};

TEST_F(SettlementsScreen, ThreadIsOneRowWithItsStatusColours) {
    const Invoice root = add(QStringLiteral("FV/1"), 1000.0, 500.0);
    // Linked to the root by its id, so the two documents form one thread. The row shows the
    // correction's 800 as the amount and 500 + 300 = 800 as paid, which leaves 0,00 and makes it
    // settled.
    add(QStringLiteral("KOR/1"), 800.0, 300.0, root.id);
    add(QStringLiteral("FV/2"), 100.0, 30.0);
    add(QStringLiteral("FV/3"), 100.0, 0.0);
    SettlementsView view;
    // Four invoices give three rows, as KOR/1 has none of its own.
    ASSERT_EQ(rows(view), 3);

    const int r = row_of(view, QStringLiteral("FV/1"));
    EXPECT_EQ(row_texts(view, r), (QStringList{"Sprzedaż", "FV/1 (+1 kor.)", buyer_.name, "", "PLN", "800,00",
                                               "800,00", "0,00", "Rozliczona"}));
    EXPECT_EQ(colour(view, r, 8, Qt::BackgroundRole), QColor(QStringLiteral("green")));
    // The row stands for the thread's root, not for the correction that supplied its amount.
    EXPECT_EQ(view.root_id_at(r), root.id);

    const int partial = row_of(view, QStringLiteral("FV/2"));
    EXPECT_EQ(text(view, partial, 8), QStringLiteral("Częściowo"));
    EXPECT_EQ(colour(view, partial, 8, Qt::ForegroundRole), QColor(QStringLiteral("black")));
    EXPECT_EQ(colour(view, partial, 7, Qt::ForegroundRole), QColor(QStringLiteral("orange")));
    const int unpaid = row_of(view, QStringLiteral("FV/3"));
    EXPECT_EQ(text(view, unpaid, 8), QStringLiteral("Nierozliczona"));
    EXPECT_EQ(colour(view, unpaid, 8, Qt::ForegroundRole), QColor(QStringLiteral("white")));

    // The actions cell: two named buttons in every row.
    QWidget *buttons = actions(view, r);
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->findChild<QWidget *>(QStringLiteral("settleButton"))->accessibleName(),
              QStringLiteral("Rozlicz wątek (zarejestruj wpłatę/zwrot)"));
    EXPECT_EQ(buttons->findChild<QWidget *>(QStringLiteral("transferButton"))->accessibleName(),
              QStringLiteral("Dane do przelewu"));
}

TEST_F(SettlementsScreen, SettleButtonPaysTheRowsThreadAndTheListFollows) {
    add(QStringLiteral("FV/1"), 200.0);
    const Invoice second = add(QStringLiteral("FV/2"), 100.0, 40.0);
    SettlementsView view;
    view.table()->sortByColumn(1, Qt::DescendingOrder);  // the buttons must follow their rows
    // Looked up after the sort, since the sort changes row positions.
    const int r = row_of(view, QStringLiteral("FV/2"));
    QString heading, typed;
    // The handler only records what the dialog proposes and saves it unchanged; the proposed
    // amount is the open part, 100 - 40 = 60.
    test::on_next_modal<GroupPaymentDialog>([&](GroupPaymentDialog *d) {
        heading = d->findChild<QLabel *>(QStringLiteral("headingLabel"))->text();
        typed = d->amount_edit()->text();
        d->save();
    });
    actions(view, r)->findChild<QPushButton *>(QStringLiteral("settleButton"))->click();
    EXPECT_EQ(heading, QStringLiteral("Rozliczasz fakturę FV/2"));
    EXPECT_EQ(typed, QStringLiteral("60,00"));
    // Read from the database, not from the view, to prove that the payment was stored: 40 + 60 =
    // 100.
    EXPECT_DOUBLE_EQ(get_db().get<Invoice>(second.id)->paid_amount.value_or(0.0), 100.0);
    // No refresh is requested here, so the view has to reload itself after the payment.
    EXPECT_EQ(text(view, row_of(view, QStringLiteral("FV/2")), 8), QStringLiteral("Rozliczona"));
}

TEST_F(SettlementsScreen, OnlyRowsInViewCarryButtonsAndRowsScrolledOrSortedIntoViewGetThem) {
    // Padding to three digits, FV/000 to FV/299, makes text order equal numeric order.
    for (int i = 0; i < 300; ++i) add(QStringLiteral("FV/%1").arg(i, 3, 10, QLatin1Char('0')), 100.0);
    SettlementsView view;
    view.resize(900, 500);
    // Which rows are in view depends on real geometry, so the table is shown at a fixed size and
    // pending events are processed before buttons are counted.
    view.show();
    QCoreApplication::processEvents();
    QTableView *t = view.table();
    ASSERT_EQ(rows(view), 300);
    const auto rows_with_buttons = [&view] {
        int n = 0;
        for (int r = 0; r < rows(view); ++r) n += actions(view, r) != nullptr;
        return n;
    };
    const auto settle_button = [&view](int row) -> QPushButton * {
        QWidget *cell = actions(view, row);
        return cell ? cell->findChild<QPushButton *>(QStringLiteral("settleButton")) : nullptr;
    };
    EXPECT_NE(settle_button(0), nullptr);
    EXPECT_LT(rows_with_buttons(), 100);  // not one widget per thread

    t->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_NE(settle_button(299), nullptr);
    // rowAt(0) is the row at the top edge of the viewport, so both ends of the scrolled area are
    // checked.
    EXPECT_NE(settle_button(t->rowAt(0)), nullptr);

    // A new order brings rows without buttons to the top.
    t->sortByColumn(1, Qt::AscendingOrder);
    t->scrollToTop();
    QCoreApplication::processEvents();
    ASSERT_NE(settle_button(0), nullptr);
    QString heading;
    test::on_next_modal<GroupPaymentDialog>([&](GroupPaymentDialog *d) {
        heading = d->findChild<QLabel *>(QStringLiteral("headingLabel"))->text();
        // Rejected, because only the heading matters and no payment should be recorded.
        d->reject();
    });
    settle_button(0)->click();
    // Compared with the number now shown in row 0, so a button still bound to the row's former
    // invoice would fail.
    EXPECT_EQ(heading, QStringLiteral("Rozliczasz fakturę %1").arg(text(view, 0, 1)));
}

TEST_F(SettlementsScreen, AmountColumnsSortByValueAndTheSortIsKept) {
    add(QStringLiteral("A"), 900.0);
    add(QStringLiteral("B"), 10000.0);
    add(QStringLiteral("C"), 55.5);
    {
        SettlementsView view;
        view.table()->sortByColumn(5, Qt::AscendingOrder);
        QStringList order;
        for (int r = 0; r < 3; ++r) order << text(view, r, 1);
        EXPECT_EQ(order, (QStringList{"C", "A", "B"}));  // as text "10000.00" would come first
        // The last order chosen is the one that must survive; descending differs from the order
        // checked just before.
        view.table()->sortByColumn(5, Qt::DescendingOrder);
    }
    // Built after the first view is destroyed and never sorted here, so B on top can only come
    // from the stored order.
    SettlementsView again;
    EXPECT_EQ(text(again, 0, 1), QStringLiteral("B"));
    QSettings st(QStringLiteral("Tarvalo"), QStringLiteral("Settlements"));
    EXPECT_EQ(st.value(QStringLiteral("sort_column")).toInt(), 5);
    // 1 is the value of Qt::DescendingOrder.
    EXPECT_EQ(st.value(QStringLiteral("sort_order")).toInt(), 1);
}

TEST_F(SettlementsScreen, ManualEntriesAreListedUnderTheTypeFiltersOfTheirKind) {
    // std::nullopt stands for "no parent invoice" and is passed only to reach the category
    // argument.
    add(QStringLiteral("FZ/1"), 50.0, 0.0, std::nullopt, InvoiceCategory::PURCHASE);
    add(QStringLiteral("FV/1"), 50.0);
    SettlementsView view;
    add_manual(view, QStringLiteral("Sprzedaż"), QStringLiteral("MS"));
    add_manual(view, QStringLiteral("Zakup"), QStringLiteral("MZ"));
    add_manual(view, QStringLiteral("Podatek"), QStringLiteral("VAT-7"));
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Sukces"), QStringLiteral("Dodano rozrachunek.")));
    // The type column reads "Inne" even though the entry was added as "Sprzedaż"; the filters
    // below still tell such entries apart.
    EXPECT_EQ(text(view, row_of(view, QStringLiteral("MS")), 0), QStringLiteral("Inne"));

    struct Case { const char *type; QStringList expected; };
    // One entry may answer to two filters: MS is listed under both "Sprzedaż" and "Inne", MZ only
    // under "Inne" besides "Wszystkie", and VAT-7 under "Podatek" but not under "Inne".
    const Case cases[] = {
        {"Wszystkie", {"FV/1", "FZ/1", "MS", "MZ", "VAT-7"}},
        {"Sprzedaż", {"FV/1", "MS"}},
        {"Zakup", {"FZ/1"}},
        {"Podatek", {"VAT-7"}},
        {"Inne", {"MS", "MZ"}},
    };
    for (const Case &c : cases) {
        view.type_filter()->setCurrentText(QString::fromUtf8(c.type));
        EXPECT_EQ(numbers(view), c.expected) << c.type;
    }
}

TEST_F(SettlementsScreen, FiltersAreStoredAndAnUnknownStoredTextIsIgnored) {
    add(QStringLiteral("FV/1"), 100.0, 100.0);
    add(QStringLiteral("FV/2"), 100.0);
    {
        SettlementsView view;
        view.status_filter()->setCurrentText(QStringLiteral("Opłacone"));
        EXPECT_EQ(numbers(view), QStringList{"FV/1"});
        // Tomorrow empties the list and differs from the default start, one month back, so finding
        // it in the next view proves that it was loaded.
        view.date_from()->setDate(tarvalo::clock::today().addDays(1));
        EXPECT_EQ(rows(view), 0);
    }
    {
        SettlementsView view;
        EXPECT_EQ(view.status_filter()->currentText(), QStringLiteral("Opłacone"));
        EXPECT_EQ(view.date_from()->date(), tarvalo::clock::today().addDays(1));
        view.reset_filters();
        EXPECT_EQ(view.status_filter()->currentIndex(), 0);
        EXPECT_EQ(rows(view), 2);
    }
    QSettings st(QStringLiteral("Tarvalo"), QStringLiteral("Settlements"));
    // Resetting also writes the defaults back to the store, not just to the widgets.
    EXPECT_EQ(st.value(QStringLiteral("date_from")).toString(), tarvalo::clock::today().addMonths(-1).toString(Qt::ISODate));
    // "Leasing" is no entry of the type filter and falls back to "Wszystkie", while the valid
    // status stored beside it still applies and hides the paid FV/1.
    st.setValue(QStringLiteral("type"), QStringLiteral("Leasing"));
    st.setValue(QStringLiteral("status"), QStringLiteral("Nieopłacone"));
    st.sync();
    SettlementsView view;
    EXPECT_EQ(view.type_filter()->currentText(), QStringLiteral("Wszystkie"));
    EXPECT_EQ(numbers(view), QStringList{"FV/2"});
}

TEST_F(SettlementsScreen, DeletingAsksOnlyForEntriesThatMayGo) {
    const Invoice root = add(QStringLiteral("FV/1"), 100.0);
    add(QStringLiteral("KOR/1"), 90.0, 0.0, root.id);
    SettlementsView view;
    add_manual(view, QStringLiteral("Inne"), QStringLiteral("OPŁATA"));
    // Drops the message that adding the entry produced, so the count below covers the deletion
    // alone.
    prompts_.clear();

    view.delete_entry(row_of(view, QStringLiteral("FV/1")));
    // A single warning means the refusal comes without a question first; the (1) in its text
    // counts the linked corrections.
    ASSERT_EQ(prompts_.shown.size(), 1);
    EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
    EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Ten dokument posiada powiązane korekty (1).")));

    prompts_.clear();
    view.delete_entry(row_of(view, QStringLiteral("OPŁATA")));  // answered No
    EXPECT_EQ(prompts_.last()->kind, Kind::Question);
    EXPECT_EQ(rows(view), 2);

    // Scripts a Yes for the next question; the call above had no scripted answer and counted as
    // No.
    prompts_.answers = {true};
    view.delete_entry(row_of(view, QStringLiteral("OPŁATA")));
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Sukces"), QStringLiteral("Wpis został usunięty.")));
    // The thread is still whole, so the refused deletion removed neither the invoice nor its
    // correction.
    EXPECT_EQ(numbers(view), QStringList{"FV/1 (+1 kor.)"});
}

}  // namespace
