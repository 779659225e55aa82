// The settlements screen: thread rows, filters kept across runs, manual
// entries under the type filters and deleting with its refusals.
#include "gui/modal_helper.h"
#include "gui/settlement_fixture.h"
#include "gui_qt/settlements/group_payment_dialog.h"
#include "gui_qt/settlements/manual_entry_dialog.h"
#include "gui_qt/settlements/settlements_view.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

class SettlementsScreen : public test::SettlementScreenTest {
protected:
    QStringList row_texts(const SettlementsView &view, int row) {
        QStringList out;
        for (int c = 0; c < 9; ++c) out << view.table()->item(row, c)->text();
        return out;
    }
    int row_of(const SettlementsView &view, const QString &number_prefix) {
        for (int r = 0; r < view.table()->rowCount(); ++r)
            if (view.table()->item(r, 1)->text().startsWith(number_prefix)) return r;
        return -1;
    }
    QStringList numbers(const SettlementsView &view) {
        QStringList out;
        for (int r = 0; r < view.table()->rowCount(); ++r) out << view.table()->item(r, 1)->text();
        out.sort();
        return out;
    }
    void add_manual(SettlementsView &view, const QString &type, const QString &description) {
        test::on_next_modal<ManualEntryDialog>([type, description](ManualEntryDialog *d) {
            d->findChild<QComboBox *>(QStringLiteral("typeCombo"))->setCurrentText(type);
            d->findChild<QLineEdit *>(QStringLiteral("descriptionEdit"))->setText(description);
            d->accept();
        });
        view.add_manual();
    }
};

TEST_F(SettlementsScreen, ThreadIsOneRowWithItsStatusColours) {
    const Invoice root = add(QStringLiteral("FV/1"), 1000.0, 500.0);
    add(QStringLiteral("KOR/1"), 800.0, 300.0, root.id);
    add(QStringLiteral("FV/2"), 100.0, 30.0);
    add(QStringLiteral("FV/3"), 100.0, 0.0);
    SettlementsView view;
    ASSERT_EQ(view.table()->rowCount(), 3);

    const int r = row_of(view, QStringLiteral("FV/1"));
    EXPECT_EQ(row_texts(view, r), (QStringList{"Sprzedaż", "FV/1 (+1 kor.)", buyer_.name, "", "PLN", "800.00",
                                               "800.00", "0.00", "Rozliczona"}));
    EXPECT_EQ(view.table()->item(r, 8)->background().color(), QColor(QStringLiteral("green")));
    EXPECT_EQ(view.root_id_at(r), root.id);

    const int partial = row_of(view, QStringLiteral("FV/2"));
    EXPECT_EQ(view.table()->item(partial, 8)->text(), QStringLiteral("Częściowo"));
    EXPECT_EQ(view.table()->item(partial, 8)->foreground().color(), QColor(QStringLiteral("black")));
    EXPECT_EQ(view.table()->item(partial, 7)->foreground().color(), QColor(QStringLiteral("orange")));
    const int unpaid = row_of(view, QStringLiteral("FV/3"));
    EXPECT_EQ(view.table()->item(unpaid, 8)->text(), QStringLiteral("Nierozliczona"));
    EXPECT_EQ(view.table()->item(unpaid, 8)->foreground().color(), QColor(QStringLiteral("white")));

    // The actions cell: two named buttons in every row.
    QWidget *cell = view.table()->cellWidget(r, 9);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->findChild<QWidget *>(QStringLiteral("settleButton"))->accessibleName(),
              QStringLiteral("Rozlicz wątek (zarejestruj wpłatę/zwrot)"));
    EXPECT_EQ(cell->findChild<QWidget *>(QStringLiteral("transferButton"))->accessibleName(),
              QStringLiteral("Dane do przelewu"));
}

TEST_F(SettlementsScreen, SettleButtonPaysTheRowsThreadAndTheListFollows) {
    add(QStringLiteral("FV/1"), 200.0);
    const Invoice second = add(QStringLiteral("FV/2"), 100.0, 40.0);
    SettlementsView view;
    view.table()->sortByColumn(1, Qt::DescendingOrder);  // the buttons must follow their rows
    const int r = row_of(view, QStringLiteral("FV/2"));
    QString heading, typed;
    test::on_next_modal<GroupPaymentDialog>([&](GroupPaymentDialog *d) {
        heading = d->findChild<QLabel *>(QStringLiteral("headingLabel"))->text();
        typed = d->amount_edit()->text();
        d->save();
    });
    view.table()->cellWidget(r, 9)->findChild<QPushButton *>(QStringLiteral("settleButton"))->click();
    EXPECT_EQ(heading, QStringLiteral("Rozliczasz fakturę FV/2"));
    EXPECT_EQ(typed, QStringLiteral("60.00"));
    EXPECT_DOUBLE_EQ(get_db().get<Invoice>(second.id)->paid_amount.value_or(0.0), 100.0);
    EXPECT_EQ(view.table()->item(row_of(view, QStringLiteral("FV/2")), 8)->text(), QStringLiteral("Rozliczona"));
}

TEST_F(SettlementsScreen, OnlyRowsInViewCarryButtonsAndRowsScrolledOrSortedIntoViewGetThem) {
    for (int i = 0; i < 300; ++i) add(QStringLiteral("FV/%1").arg(i, 3, 10, QLatin1Char('0')), 100.0);
    SettlementsView view;
    view.resize(900, 500);
    view.show();
    QCoreApplication::processEvents();
    QTableWidget *t = view.table();
    ASSERT_EQ(t->rowCount(), 300);
    const auto rows_with_buttons = [t] {
        int n = 0;
        for (int r = 0; r < t->rowCount(); ++r) n += t->cellWidget(r, 9) != nullptr;
        return n;
    };
    const auto settle_button = [t](int row) -> QPushButton * {
        QWidget *cell = t->cellWidget(row, 9);
        return cell ? cell->findChild<QPushButton *>(QStringLiteral("settleButton")) : nullptr;
    };
    EXPECT_NE(settle_button(0), nullptr);
    EXPECT_LT(rows_with_buttons(), 100);  // not one widget per thread

    t->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_NE(settle_button(299), nullptr);
    EXPECT_NE(settle_button(t->rowAt(0)), nullptr);

    // A new order brings rows without buttons to the top.
    t->sortByColumn(1, Qt::AscendingOrder);
    t->scrollToTop();
    QCoreApplication::processEvents();
    ASSERT_NE(settle_button(0), nullptr);
    QString heading;
    test::on_next_modal<GroupPaymentDialog>([&](GroupPaymentDialog *d) {
        heading = d->findChild<QLabel *>(QStringLiteral("headingLabel"))->text();
        d->reject();
    });
    settle_button(0)->click();
    EXPECT_EQ(heading, QStringLiteral("Rozliczasz fakturę %1").arg(t->item(0, 1)->text()));
}

TEST_F(SettlementsScreen, AmountColumnsSortByValueAndTheSortIsKept) {
    add(QStringLiteral("A"), 900.0);
    add(QStringLiteral("B"), 10000.0);
    add(QStringLiteral("C"), 55.5);
    {
        SettlementsView view;
        view.table()->sortByColumn(5, Qt::AscendingOrder);
        QStringList order;
        for (int r = 0; r < 3; ++r) order << view.table()->item(r, 1)->text();
        EXPECT_EQ(order, (QStringList{"C", "A", "B"}));  // as text "10000.00" would come first
        view.table()->sortByColumn(5, Qt::DescendingOrder);
    }
    SettlementsView again;
    EXPECT_EQ(again.table()->item(0, 1)->text(), QStringLiteral("B"));
    QSettings st(QStringLiteral("Tarvalo"), QStringLiteral("Settlements"));
    EXPECT_EQ(st.value(QStringLiteral("sort_column")).toInt(), 5);
    EXPECT_EQ(st.value(QStringLiteral("sort_order")).toInt(), 1);
}

TEST_F(SettlementsScreen, ManualEntriesAreListedUnderTheTypeFiltersOfTheirKind) {
    add(QStringLiteral("FZ/1"), 50.0, 0.0, std::nullopt, InvoiceCategory::PURCHASE);
    add(QStringLiteral("FV/1"), 50.0);
    SettlementsView view;
    add_manual(view, QStringLiteral("Sprzedaż"), QStringLiteral("MS"));
    add_manual(view, QStringLiteral("Zakup"), QStringLiteral("MZ"));
    add_manual(view, QStringLiteral("Podatek"), QStringLiteral("VAT-7"));
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Sukces"), QStringLiteral("Dodano rozrachunek.")));
    EXPECT_EQ(view.table()->item(row_of(view, QStringLiteral("MS")), 0)->text(), QStringLiteral("Inne"));

    struct Case { const char *type; QStringList expected; };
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
        view.date_from()->setDate(QDate::currentDate().addDays(1));
        EXPECT_EQ(view.table()->rowCount(), 0);
    }
    {
        SettlementsView view;
        EXPECT_EQ(view.status_filter()->currentText(), QStringLiteral("Opłacone"));
        EXPECT_EQ(view.date_from()->date(), QDate::currentDate().addDays(1));
        view.reset_filters();
        EXPECT_EQ(view.status_filter()->currentIndex(), 0);
        EXPECT_EQ(view.table()->rowCount(), 2);
    }
    QSettings st(QStringLiteral("Tarvalo"), QStringLiteral("Settlements"));
    EXPECT_EQ(st.value(QStringLiteral("date_from")).toString(), QDate::currentDate().addMonths(-1).toString(Qt::ISODate));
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
    prompts_.clear();

    view.delete_entry(row_of(view, QStringLiteral("FV/1")));
    ASSERT_EQ(prompts_.shown.size(), 1);
    EXPECT_EQ(prompts_.last()->kind, Kind::Warning);
    EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Ten dokument posiada powiązane korekty (1).")));

    prompts_.clear();
    view.delete_entry(row_of(view, QStringLiteral("OPŁATA")));  // answered No
    EXPECT_EQ(prompts_.last()->kind, Kind::Question);
    EXPECT_EQ(view.table()->rowCount(), 2);

    prompts_.answers = {true};
    view.delete_entry(row_of(view, QStringLiteral("OPŁATA")));
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Sukces"), QStringLiteral("Wpis został usunięty.")));
    EXPECT_EQ(numbers(view), QStringList{"FV/1 (+1 kor.)"});
}

}  // namespace
