// The invoice lists: the date filter, what is listed and how, the context
// menu by permission, the action icons, sorting and keys, deleting with the
// contractor question and the KSeF refusal, the FA(3) export and the search.
#include "database/database.h"
#include "logic/clock.h"
#include "database/relations.h"
#include "gui/shell_fixture.h"
#include "gui_qt/actions_delegate.h"
#include "gui/modal_helper.h"
#include "gui_qt/invoice_dialog.h"
#include "gui_qt/invoice_list_actions.h"
#include "gui_qt/invoice_preview.h"
#include "gui_qt/invoice_table_model.h"
#include "gui_qt/invoice_view.h"
#include "support/fixtures.h"
#include "support/invoice_fixtures.h"
#include "support/qt_print.h"
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace tarvalo;
using namespace tarvalo::gui;
using Kind = ScriptedPrompts::Kind;

namespace {

// What the lists asked of the editor, the preview and the KSeF workflows.
struct Call {
    // Holds the tag a recorder passes: "editor", "preview", "send", "upo" or "sync".
    QString what;
    // Stays 0 when no invoice is involved, as for a new invoice or a sync.
    qint64 id = 0;
    int detail = 0;  // editor mode or preview tab
    // Compares all three fields, so one comparison of call lists checks the order, the invoice and
    // the mode or tab together.
    bool operator==(const Call &) const = default;
};
// GoogleTest uses this to print a Call when a comparison fails. It has to stay in the namespace of
// Call to be found.
std::ostream &operator<<(std::ostream &os, const Call &c) {
    return os << c.what.toStdString() << "(" << c.id << ", " << c.detail << ")";
}

// Every feature present, each recording its call; restores the real set afterwards.
class RecordedActions {
public:
    // Copies the global action set before the body empties it, because the destructor needs that
    // copy. With present false the set stays empty, which is how a test gets a program without
    // these features.
    explicit RecordedActions(bool present = true) : saved_(invoice_list_actions()) {
        InvoiceListActions &a = invoice_list_actions();
        a = InvoiceListActions{};
        if (!present) return;
        // The lambdas hold this object's address inside a global, so it must not be moved, and it
        // must live as long as a view may call them.
        a.open_editor = [this](QWidget *, InvoiceCategory, InvoiceEditorMode mode, qint64 id) {
            calls.push_back({"editor", id, int(mode)});
            // Without a handler the editor reports false, as if it had been closed without saving.
            // A test sets on_editor to act as the user and return true.
            if (on_editor) return on_editor();
            return false;
        };
        a.open_preview = [this](QWidget *, qint64 id, int tab) {
            calls.push_back({"preview", id, tab});
            // The call is recorded first, so a preview that fails still shows up in calls.
            if (preview_error) throw std::runtime_error(preview_error);
        };
        a.send_to_ksef = [this](InvoiceView &, const Invoice &i) { calls.push_back({"send", i.id}); };
        a.get_upo = [this](InvoiceView &, const Invoice &i) { calls.push_back({"upo", i.id}); };
        a.sync_from_ksef = [this](InvoiceView &) { calls.push_back({"sync"}); };
    }
    // Runs also when an ASSERT leaves the test early, so later tests do not inherit the recorders.
    ~RecordedActions() { invoice_list_actions() = saved_; }

    std::vector<Call> calls;
    std::function<bool()> on_editor;
    const char *preview_error = nullptr;

private:
    InvoiceListActions saved_;
};

// Builds a user in memory, never stored in the database. Just the two KSeF permissions differ
// between callers.
User user_with(bool send, bool receive) {
    User u;
    u.username = "ola";
    u.perm_send_ksef = send;
    u.perm_receive_ksef = receive;
    return u;
}

class InvoiceViewTest : public test::ShellTest {
protected:
    // An invoice written straight to the database (committed).
    qint64 store(const QString &number, const QDateTime &when, std::function<void(Invoice &)> change = {},
                 InvoiceCategory category = InvoiceCategory::SALES) {
        Session s = get_db();
        Invoice inv;
        inv.number = number;
        inv.category = category;
        inv.date_issue = when;
        // The edit runs after the number, category and date are set, so it can override them. The
        // check is needed because the default is an empty std::function, and calling one throws.
        if (change) change(inv);
        s.insert(inv);
        s.commit();
        return inv.id;
    }
    qint64 store_contractor(const QString &name) {
        Session s = get_db();
        Contractor c;
        c.name = name;
        s.insert(c);
        s.commit();
        return c.id;
    }
    // The filter of the coming views: 2026-01-10 to today.
    void filter_from(const QDate &from, InvoiceCategory c = InvoiceCategory::SALES) {
        // Writes the saved start day of one category's filter. A view reads it when it is built,
        // so call this before constructing the view.
        QSettings("Tarvalo", "Filters").setValue(InvoiceView::filter_key(true, c), from.toString(Qt::ISODate));
    }
    // Reads the model in its current order, including rows that the search has hidden in the
    // table.
    static QStringList column(const InvoiceView &v, int col) {
        QStringList out;
        for (int r = 0; r < v.model()->rowCount(); ++r) out << v.model()->index(r, col).data().toString();
        return out;
    }
    // Matches the whole number, so "FV/1" does not find "FV/10". An invoice that is not listed
    // gives -1.
    static int row_of(const InvoiceView &v, const QString &number) {
        return int(column(v, InvoiceTableModel::kNumber).indexOf(number));
    }
};

QDate test_today() { return tarvalo::clock::today(); }

TEST_F(InvoiceViewTest, DateFilterStartsFromTheStoredDayEndsTodayAndIsStoredOnChange) {
    {
        InvoiceView fresh(InvoiceCategory::SALES);
        // With nothing saved, the range starts one month back and ends today.
        EXPECT_EQ(fresh.date_from(), test_today().addMonths(-1));
        EXPECT_EQ(fresh.date_to(), test_today());
    }
    QSettings filters("Tarvalo", "Filters");
    filters.setValue("dateFromPurchase", "2025-03-05");
    filters.setValue("dateToPurchase", "2025-04-01");  // the end is never restored
    InvoiceView purchases(InvoiceCategory::PURCHASE);
    EXPECT_EQ(purchases.date_from(), QDate(2025, 3, 5));
    EXPECT_EQ(purchases.date_to(), test_today());
    InvoiceView sales(InvoiceCategory::SALES);
    EXPECT_EQ(sales.date_from(), test_today().addMonths(-1));  // each category has its own

    // Four moments on both sides of the range 10 to 31 January. 31 January 23:59 and 10 January
    // 00:00 belong to it; 1 February 00:00 and 9 January 23:59:59.999 do not. Both end days
    // therefore count in full.
    store("late", QDateTime(QDate(2026, 1, 31), QTime(23, 59)));
    store("next day", QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    store("first", QDateTime(QDate(2026, 1, 10), QTime(0, 0)));
    store("day before", QDateTime(QDate(2026, 1, 9), QTime(23, 59, 59, 999)));
    // The rows were stored after this view was built, so they can only appear if changing a date
    // reads the list again.
    sales.date_to_edit()->setDate(QDate(2026, 1, 31));
    sales.date_from_edit()->setDate(QDate(2026, 1, 10));
    // The row stored last comes first, whatever its date: "first" is from 10 January but was
    // stored after "late".
    EXPECT_EQ(column(sales, InvoiceTableModel::kNumber), (QStringList{"first", "late"}));
    filters.sync();
    EXPECT_EQ(filters.value("dateFromSales").toString(), "2026-01-10");
    // The end day is written on change as well, although a new view ignores it and ends today.
    EXPECT_EQ(filters.value("dateToSales").toString(), "2026-01-31");
    EXPECT_EQ(filters.value("dateFromPurchase").toString(), "2025-03-05");
}

TEST_F(InvoiceViewTest, EachListShowsItsCategoryWithoutSettlementOrTaxEntries) {
    const QDateTime when = QDateTime(test_today(), QTime(8, 0));
    for (InvoiceCategory c : {InvoiceCategory::SALES, InvoiceCategory::PURCHASE}) {
        // The number spells out category and type, so the expected lists below show directly which
        // of the eight invoices were let through.
        const QString p = enum_name(c) + "/";
        for (InvoiceType t : {InvoiceType::VAT, InvoiceType::PODATEK, InvoiceType::INNE, InvoiceType::KOREKTA})
            store(p + enum_name(t), when, [t](Invoice &i) { i.type = t; }, c);
    }
    InvoiceView sales(InvoiceCategory::SALES), purchases(InvoiceCategory::PURCHASE);
    // INNE and PODATEK are left out of both lists, and no row crosses into the other category.
    EXPECT_EQ(column(sales, InvoiceTableModel::kNumber), (QStringList{"SALES/KOREKTA", "SALES/VAT"}));
    EXPECT_EQ(column(purchases, InvoiceTableModel::kNumber), (QStringList{"PURCHASE/KOREKTA", "PURCHASE/VAT"}));
}

TEST_F(InvoiceViewTest, ColumnsShowTheDisplayRulesAndCorrectionsInOrange) {
    const qint64 contractor = store_contractor("Kowalski Sp. z o.o.");
    const QDateTime when(test_today(), QTime(10, 30));
    store("FV/1", when, [&](Invoice &i) {
        i.contractor_id = contractor;
        i.total_net = 1234.5;
        // Shown with two decimals: 1518.4351 becomes 1 518,44.
        i.total_gross = 1518.4351;
        // Marked as sent but without a KSeF number, which the status column shows as queued.
        i.is_sent_to_ksef = true;
    });
    store("KOR/1", when, [](Invoice &i) {
        i.type = InvoiceType::KOREKTA;
        // An amount that is not set is shown as 0,00 and not as an empty cell.
        i.total_net = std::nullopt;
        i.total_gross = -24.6;
        // The sent flag is not set here. The number alone is enough for the status that waits for
        // the UPO.
        i.ksef_number = "5265877635-20260302-0100001AF629-AF";
    });
    InvoiceView v(InvoiceCategory::SALES);
    const QStringList headers = [&] {
        QStringList h;
        for (int c = 0; c < v.model()->columnCount(); ++c) h << v.model()->headerData(c, Qt::Horizontal).toString();
        return h;
    }();
    EXPECT_EQ(headers, (QStringList{"Typ", "Numer", "KSeF Numer", "Data", "Kontrahent", "Netto", "Brutto",
                                    "Status KSeF", "Akcje"}));
    const QString day = test_today().toString("dd.MM.yyyy");
    auto row_texts = [&](int r) {
        QStringList out;
        for (int c = 0; c < InvoiceTableModel::kColumnCount; ++c) out << v.model()->index(r, c).data().toString();
        return out;
    };
    ASSERT_EQ(v.model()->rowCount(), 2);
    // The correction was stored last, so it is row 0. It has no contractor and shows "Brak".
    EXPECT_EQ(row_texts(0), (QStringList{"Korekta", "KOR/1", "5265877635-20260302-0100001AF629-AF", day, "Brak",
                                         "0,00", "-24,60", "Wysłano (Czekam na UPO)", ""}));
    EXPECT_EQ(row_texts(1), (QStringList{"Sprzedaż", "FV/1", "-", day, "Kowalski Sp. z o.o.", "1 234,50", "1 518,44",
                                         "W kolejce", ""}));
    for (int c = 0; c < InvoiceTableModel::kColumnCount; ++c) {
        // Every column of a correction carries the colour. An ordinary row returns no colour at
        // all, which leaves the table its default.
        EXPECT_EQ(v.model()->index(0, c).data(Qt::ForegroundRole).value<QBrush>().color(), QColor("#E65100")) << c;
        EXPECT_FALSE(v.model()->index(1, c).data(Qt::ForegroundRole).isValid()) << c;
    }
    // Row 2 is one past the end and gives an empty result, so callers have to test it before
    // dereferencing.
    EXPECT_FALSE(v.model()->get_invoice(2));
    EXPECT_EQ(v.model()->get_invoice(1)->number, "FV/1");
    // The rows hold what they show; an action gets the whole invoice as stored now.
    {
        Session s = get_db();
        // Changed in the database behind the open list, with no refresh, to tell the loaded row
        // apart from a fresh read.
        s.exec("UPDATE invoices SET notes = 'uwagi', payment_method = 'Gotówka' WHERE number = 'FV/1'");
        s.commit();
    }
    const std::optional<Invoice> whole = v.model()->get_invoice(1);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->notes, "uwagi");
    EXPECT_EQ(whole->payment_method, "Gotówka");
    EXPECT_EQ(whole->contractor_id, contractor);
    // The loaded entry still has no notes, although the invoice just fetched for the same row has
    // them. Code that edits an invoice must start from get_invoice and not from the entry, or it
    // would lose such fields.
    EXPECT_TRUE(v.model()->entry(1)->invoice.notes.isEmpty());
    {
        Session s = get_db();
        s.exec("DELETE FROM invoices WHERE number = 'FV/1'");
        s.commit();
    }
    // The list still shows the row, but the invoice is gone, so get_invoice comes back empty for a
    // valid row as well.
    EXPECT_FALSE(v.model()->get_invoice(1));  // deleted since the list was read
}

TEST_F(InvoiceViewTest, KsefTestLabelFollowsTheCompanyEnvironment) {
    Session s = get_db();
    CompanyConfig c = test::insert_company(s);
    s.commit();
    InvoiceView v(InvoiceCategory::SALES);
    // isVisible() is false for any child of a window that is not shown. Without show() the first
    // check would pass for nothing and the last one would fail.
    v.show();
    EXPECT_FALSE(v.ksef_test_label()->isVisible());
    c.ksef_environment = "test";
    s.update(c);
    s.commit();
    // The environment is read again on a refresh, so a change in the company settings reaches a
    // list that is already open.
    v.refresh_button()->click();
    EXPECT_TRUE(v.ksef_test_label()->isVisible());
}

// Texts of the menu's entries, "-" for a separator and "(off)" after a disabled one.
QStringList menu_texts(QMenu *menu) {
    QStringList out;
    // A disabled entry gets its suffix here, so one list comparison covers the texts, the order
    // and the enabled state.
    for (QAction *a : menu->actions()) out << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (off)"));
    return out;
}

TEST_F(InvoiceViewTest, ContextMenuTextsAndStatesFollowTheInvoiceAndThePermission) {
    // With every action present, an entry that is off must be off because of the invoice or the
    // permission, not because the feature is absent.
    RecordedActions actions;
    const QDateTime when(test_today(), QTime(9, 0));
    // The four sales invoices stand for the stages of sending: not sent, sent without a number,
    // numbered, and confirmed by a UPO date.
    store("new", when);
    store("queued", when, [](Invoice &i) { i.is_sent_to_ksef = true; });
    store("numbered", when, [](Invoice &i) { i.is_sent_to_ksef = true; i.ksef_number = "K-1"; });
    store("confirmed", when, [](Invoice &i) {
        i.is_sent_to_ksef = true;
        i.ksef_number = "K-2";
        i.upo_datum = QDateTime(test_today(), QTime(9, 5));
    });
    store("bought", when, {}, InvoiceCategory::PURCHASE);
    const QStringList head{"Edytuj", "Podgląd Faktury / KSeF", "Usuń", "-"};
    const QStringList sales_middle{"Koryguj", "Kopiuj jako nową", "-", "Eksport XML"};
    struct Case {
        InvoiceCategory category;
        const char *number;
        bool may_send;
        QStringList ksef_entries;  // after the sales entries
    };
    // The two KSeF entries follow different rules. Sending depends on the permission, and its text
    // on whether the invoice was sent before. The UPO entry ignores the send permission: it is off
    // without a number, fetches with one, and shows the UPO once upo_datum is set.
    const Case cases[] = {
        {InvoiceCategory::SALES, "new", true, {"Wyślij do KSeF", "Pobierz UPO (off)"}},
        {InvoiceCategory::SALES, "queued", true, {"Wyślij ponownie do KSeF", "Pobierz UPO (off)"}},
        {InvoiceCategory::SALES, "numbered", true, {"Wyślij ponownie do KSeF", "Pobierz UPO"}},
        {InvoiceCategory::SALES, "confirmed", true, {"Wyślij ponownie do KSeF", "Pokaż UPO"}},
        {InvoiceCategory::SALES, "confirmed", false, {"Wyślij do KSeF (Brak uprawnień) (off)", "Pokaż UPO"}},
        {InvoiceCategory::SALES, "new", false, {"Wyślij do KSeF (Brak uprawnień) (off)", "Pobierz UPO (off)"}},
        {InvoiceCategory::PURCHASE, "bought", false, {}},
    };
    for (const Case &c : cases) {
        InvoiceView v(c.category);
        v.set_permissions(user_with(c.may_send, true));
        const std::unique_ptr<QMenu> menu = v.build_context_menu(row_of(v, c.number));
        // ASSERT and not EXPECT, because a null menu would be dereferenced below.
        ASSERT_TRUE(menu) << c.number;
        const QStringList expected =
            c.category == InvoiceCategory::SALES ? head + sales_middle + c.ksef_entries : head;
        EXPECT_EQ(menu_texts(menu.get()), expected) << c.number << " may send: " << c.may_send;
    }
    InvoiceView v(InvoiceCategory::SALES);
    // Rows before the first and after the last give no menu.
    EXPECT_FALSE(v.build_context_menu(-1));
    EXPECT_FALSE(v.build_context_menu(v.model()->rowCount()));
}

TEST_F(InvoiceViewTest, MenuEntriesOpenTheEditorPreviewAndWorkflowsForTheirInvoice) {
    RecordedActions actions;
    const qint64 id = store("FV/7", QDateTime(test_today(), QTime(9, 0)), [](Invoice &i) {
        i.ksef_number = "K-7";
        i.is_sent_to_ksef = true;
    });
    InvoiceView v(InvoiceCategory::SALES);
    v.set_permissions(user_with(true, true));
    auto trigger = [&](const QString &text) {
        // The menu is built anew for each entry, as a right click would do, so its texts follow
        // the invoice as it is now. It has to stay alive while the entry runs, since the actions
        // are reached through it.
        const std::unique_ptr<QMenu> menu = v.build_context_menu(0);
        for (QAction *a : menu->actions())
            if (a->text() == text) return a->trigger();
        // Reached only when no entry has this text, because a match returns from the loop.
        ADD_FAILURE() << "no entry " << text.toStdString();
    };
    for (const char *text : {"Edytuj", "Podgląd Faktury / KSeF", "Koryguj", "Kopiuj jako nową",
                             "Wyślij ponownie do KSeF", "Pobierz UPO"})
        trigger(text);
    v.add_button()->click();
    // The button for a new invoice passes id 0, while the entries that work on a row pass that
    // row's id. Comparing the whole list also shows that no entry ran twice.
    const std::vector<Call> expected{{"editor", id, int(InvoiceEditorMode::Edit)},
                                     {"preview", id, 0},
                                     {"editor", id, int(InvoiceEditorMode::Correct)},
                                     {"editor", id, int(InvoiceEditorMode::Duplicate)},
                                     {"send", id},
                                     {"upo", id},
                                     {"editor", 0, int(InvoiceEditorMode::New)}};
    EXPECT_EQ(actions.calls, expected);

    // An accepted editor reloads the list; a failing preview says why.
    actions.on_editor = [this] {
        // Stores an invoice as a saved editor would. Returning true is what makes the view read
        // its list again, so FV/8 appears.
        store("FV/8", QDateTime(test_today(), QTime(9, 30)));
        return true;
    };
    v.add_button()->click();
    EXPECT_EQ(column(v, InvoiceTableModel::kNumber), (QStringList{"FV/8", "FV/7"}));
    // The recorder throws this text, and the view has to catch it and show it to the user.
    actions.preview_error = "Brak szablonu";
    trigger("Podgląd Faktury / KSeF");
    EXPECT_TRUE(prompts_.saw(Kind::Critical, "Błąd Podglądu", "Brak szablonu"));
}

TEST_F(InvoiceViewTest, ThePreviewOpensForTheRowOnTheAskedTab) {
    store("FV/3", QDateTime(test_today(), QTime(9, 0)));
    InvoiceView v(InvoiceCategory::SALES);
    // Two ways in: tab 0 through the Return key on the selected row, tab 1 through show_ksef_info.
    // No recorder is installed here, so the real dialog opens.
    for (int tab : {0, 1}) {
        // Starts at a value no tab has, so a dialog that never opened fails the check.
        int shown_tab = -1;
        QString title;
        // The handler is set before the dialog opens, because a modal dialog holds up the code
        // that opened it. It must close the dialog itself, or the test would never go on.
        test::on_next_modal<InvoicePreviewDialog>([&](InvoicePreviewDialog *d) {
            shown_tab = d->tabs()->currentIndex();
            title = d->windowTitle();
            d->reject();
        });
        if (tab == 0) {
            v.table()->selectRow(0);
            QTest::keyClick(v.table(), Qt::Key_Return);
        } else {
            v.show_ksef_info(*v.model()->get_invoice(0), tab);
        }
        EXPECT_EQ(shown_tab, tab);
        EXPECT_EQ(title, "Podgląd Faktury");
    }
}

TEST_F(InvoiceViewTest, TheEditorOpensForTheListsCategoryAndCorrectsInCorrectionMode) {
    store("FV/4", QDateTime(test_today(), QTime(9, 0)));
    InvoiceView v(InvoiceCategory::SALES);
    // Starts with correcting true, so the false expected for a new invoice has to come from the
    // dialog.
    bool opened = false, correcting = true;
    test::on_next_modal<InvoiceDialog>([&](InvoiceDialog *d) {
        opened = true;
        correcting = d->correction_mode();
        d->reject();
    });
    v.add_button()->click();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(correcting);
    // Reset, or the true from the first dialog would hide a second one that never opened.
    opened = false;
    test::on_next_modal<InvoiceDialog>([&](InvoiceDialog *d) {
        opened = true;
        correcting = d->correction_mode();
        d->reject();
    });
    v.correct_invoice(*v.model()->get_invoice(0));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(correcting);
}

TEST_F(InvoiceViewTest, FeaturesNotBuiltYetAreDisabledAndSaySo) {
    RecordedActions none(false);
    // The KSeF number would normally enable the UPO entry and the user has both permissions, so
    // the absent feature is the one reason left for the entries to be off.
    store("FV/1", QDateTime(test_today(), QTime(9, 0)), [](Invoice &i) { i.ksef_number = "K-1"; });
    InvoiceView sales(InvoiceCategory::SALES);
    sales.set_permissions(user_with(true, true));
    const std::unique_ptr<QMenu> menu = sales.build_context_menu(0);
    // Deleting and the XML export stay enabled, as neither depends on the set of registered
    // actions.
    EXPECT_EQ(menu_texts(menu.get()),
              (QStringList{"Edytuj (off)", "Podgląd Faktury / KSeF (off)", "Usuń", "-", "Koryguj (off)",
                           "Kopiuj jako nową (off)", "-", "Eksport XML", "Wyślij do KSeF (off)",
                           "Pobierz UPO (off)"}));
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator() && !a->isEnabled()) {
            EXPECT_EQ(a->toolTip(), kNotAvailableYet) << a->text().toStdString();
        }
    }
    EXPECT_FALSE(sales.add_button()->isEnabled());
    EXPECT_EQ(sales.add_button()->toolTip(), kNotAvailableYet);
    // The sales list has no sync button at all. The pointer is null and must not be used without
    // knowing the category.
    EXPECT_EQ(sales.sync_button(), nullptr);

    InvoiceView purchases(InvoiceCategory::PURCHASE);
    purchases.show();
    EXPECT_FALSE(purchases.sync_button()->isVisible());  // nobody logged in yet
    purchases.set_permissions(user_with(false, true));
    // Permission decides whether the button is visible, the feature decides whether it is enabled.
    // Here the user may receive but the action is absent, so it is visible and off.
    EXPECT_TRUE(purchases.sync_button()->isVisible());
    EXPECT_FALSE(purchases.sync_button()->isEnabled());
    EXPECT_EQ(purchases.sync_button()->toolTip(), kNotAvailableYet);
    // Sending without receiving hides the button again: only the receive permission counts here.
    purchases.set_permissions(user_with(true, false));
    EXPECT_FALSE(purchases.sync_button()->isVisible());
}

TEST_F(InvoiceViewTest, TheMainWindowHandsTheLoggedInUserToBothLists) {
    // Runs once for a user without the permissions and once with them, in a new window each time.
    for (bool allowed : {false, true}) {
        MainWindow w;
        w.on_login_success(add_user(allowed ? "ksiegowa" : "praktykant", QString(), allowed));
        // Each list gets the user when it is built, however long after the login.
        auto *sales = qobject_cast<InvoiceView *>(w.screen(MainWindow::kSalesInvoices));
        auto *purchases = qobject_cast<InvoiceView *>(w.screen(MainWindow::kPurchaseInvoices));
        ASSERT_TRUE(sales && purchases);
        EXPECT_EQ(sales->category(), InvoiceCategory::SALES);
        EXPECT_EQ(purchases->category(), InvoiceCategory::PURCHASE);
        EXPECT_EQ(sales->may_send_to_ksef(), allowed);
        // The window is never shown, so isVisible() would be false in both rounds. isVisibleTo()
        // asks whether the button would appear if its list did.
        EXPECT_EQ(purchases->sync_button()->isVisibleTo(purchases), allowed);
    }
}

TEST(ActionIcons, GroupIsCentredRoundedDownAndIconsBeyondTheCellAreNotDrawn) {
    // Icons are 24 wide with gaps of 4, so three take 80 and two take 52. In a cell 100 wide at x
    // 200 the left margin is (100 - 80) / 2 = 10, giving 210, 238 and 266. In a height of 30 the
    // top margin is 3.
    struct Case {
        QRect cell;
        int count;
        std::vector<int> lefts;  // of the drawn icons
        int top;
    };
    // Width 31 gives (31 - 80) / 2 = -24.5, which must become -25, whereas C++ integer division
    // would yield -24. The icons then start at -25, 3 and 31, and the last is dropped as it starts
    // beyond the cell. In width 40 the third starts at 36 and is kept although it sticks out.
    const Case cases[] = {
        {QRect(200, 30, 100, 30), 3, {210, 238, 266}, 33},
        {QRect(200, 30, 101, 31), 3, {210, 238, 266}, 33},  // 10.5 and 3.5 round down
        {QRect(200, 30, 100, 30), 2, {224, 252}, 33},
        {QRect(0, 0, 40, 20), 3, {-20, 8, 36}, -2},          // narrower than the group: negative halves round down
        {QRect(0, 0, 31, 24), 3, {-25, 3}, 0},               // the third would start on the right edge
    };
    for (const Case &c : cases) {
        std::vector<int> lefts;
        for (const QRect &r : ActionsDelegate::icon_rects(c.cell, c.count)) {
            lefts.push_back(r.left());
            EXPECT_EQ(r.top(), c.top);
            EXPECT_EQ(r.size(), QSize(24, 24));
        }
        // Comparing the whole list also checks how many icons are drawn, which the loop above
        // cannot notice.
        EXPECT_EQ(lefts, c.lefts) << c.cell.width() << "x" << c.cell.height();
    }
}

TEST_F(InvoiceViewTest, ReleasingOnAnIconRunsItsActionEdgesIncludedAndSendNeedsThePermission) {
    RecordedActions actions;
    const qint64 id = store("FV/1", QDateTime(test_today(), QTime(9, 0)));
    InvoiceView v(InvoiceCategory::SALES);
    v.resize(1200, 400);
    v.show();
    // The clicks use real cell positions, so the table has to be laid out and on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QTableView *t = v.table();
    EXPECT_EQ(t->columnWidth(InvoiceTableModel::kActions), 100);
    const QRect cell = t->visualRect(v.model()->index(0, InvoiceTableModel::kActions));
    // Asks the delegate for the same rectangles that it paints, in the order preview, edit, send.
    const std::vector<QRect> icons = ActionsDelegate::icon_rects(cell, 3);
    ASSERT_EQ(icons.size(), 3u);
    // Sent to the viewport, because visualRect gives positions relative to it and not to the
    // table's frame.
    auto click = [&](const QPoint &p) { QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, p); };

    click(icons[0].topLeft());
    // bottomRight() of a QRect is the last pixel inside it, so this and the corner before it test
    // the outermost pixels that still count.
    click(icons[1].bottomRight());
    // topRight() is the icon's last pixel, offset 23. Two further on is offset 25, inside the gap
    // from 24 to 27, so nothing may be recorded.
    click(icons[0].topRight() + QPoint(2, 0));  // between two icons
    // Made before set_permissions, so it must be ignored. The same click after it gives the one
    // "send" in the list.
    click(icons[2].center());                   // no permission yet
    v.set_permissions(user_with(true, false));
    click(icons[2].center());
    EXPECT_EQ(actions.calls, (std::vector<Call>{{"preview", id, 0}, {"editor", id, int(InvoiceEditorMode::Edit)},
                                                {"send", id}}));
}

TEST_F(InvoiceViewTest, HeaderClicksSortAmountsDatesAndTextsAsSuch) {
    const qint64 a = store_contractor("Mazur"), b = store_contractor("Łask"), c = store_contractor("Lublin");
    // The amounts 9, 100 and 10 are chosen so that sorting them as text would give a different
    // order than sorting them as numbers.
    store("FV/10/2026", QDateTime(test_today(), QTime(9, 0)), [&](Invoice &i) { i.total_gross = 9.0; i.contractor_id = a; });
    store("FV/9/2026", QDateTime(test_today().addDays(-2), QTime(9, 0)), [&](Invoice &i) { i.total_gross = 100.0; i.contractor_id = b; });
    store("FV/100/2026", QDateTime(test_today().addDays(-1), QTime(9, 0)), [&](Invoice &i) { i.total_gross = 10.0; i.contractor_id = c; });
    InvoiceView v(InvoiceCategory::SALES);
    v.show();
    QHeaderView *header = v.table()->horizontalHeader();
    // Clicks the header like a user, just inside the left edge of the section. The position is
    // taken at the time of the click, so it follows the current layout.
    auto click_header = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    EXPECT_EQ(column(v, InvoiceTableModel::kNumber), (QStringList{"FV/100/2026", "FV/9/2026", "FV/10/2026"}));
    click_header(InvoiceTableModel::kGross);
    // The first click on a column sorts ascending and the second one descending.
    EXPECT_EQ(column(v, InvoiceTableModel::kGross), (QStringList{"9,00", "10,00", "100,00"}));
    click_header(InvoiceTableModel::kGross);
    EXPECT_EQ(column(v, InvoiceTableModel::kGross), (QStringList{"100,00", "10,00", "9,00"}));
    v.table()->sortByColumn(InvoiceTableModel::kNumber, Qt::AscendingOrder);
    // Digits inside the number are compared as numbers: 9, 10, 100. Plain text order would put
    // FV/10 and FV/100 before FV/9.
    EXPECT_EQ(column(v, InvoiceTableModel::kNumber), (QStringList{"FV/9/2026", "FV/10/2026", "FV/100/2026"}));
    v.table()->sortByColumn(InvoiceTableModel::kCounterparty, Qt::AscendingOrder);
    // Polish order puts Ł between L and M. By character code Łask would come after Mazur.
    EXPECT_EQ(column(v, InvoiceTableModel::kCounterparty), (QStringList{"Lublin", "Łask", "Mazur"}));
    v.table()->sortByColumn(InvoiceTableModel::kDate, Qt::DescendingOrder);
    EXPECT_EQ(column(v, InvoiceTableModel::kNumber), (QStringList{"FV/10/2026", "FV/100/2026", "FV/9/2026"}));
    // A reload keeps the order chosen, and rows still find their own invoice.
    v.refresh_button()->click();
    EXPECT_EQ(column(v, InvoiceTableModel::kNumber), (QStringList{"FV/10/2026", "FV/100/2026", "FV/9/2026"}));
    // After sorting and a reload, row 2 must still lead to the invoice shown there, or an action
    // would hit the wrong one.
    EXPECT_EQ(v.model()->get_invoice(2)->number, "FV/9/2026");
}

TEST_F(InvoiceViewTest, TheSearchFiltersAsYouTypeThroughReloadsDateChangesAndSorting) {
    RecordedActions actions;
    const qint64 kowalski = store_contractor("Kowalski Sp. z o.o."), nowak = store_contractor("Nowak");
    // Returns an edit for store() that sets the contractor. The id is captured by value, as the
    // parameter is gone by the time the edit runs.
    const auto with = [](qint64 contractor) { return [contractor](Invoice &i) { i.contractor_id = contractor; }; };
    store("FV/1", QDateTime(test_today().addDays(-3), QTime(9, 0)), with(kowalski));
    store("FV/2", QDateTime(test_today().addDays(-2), QTime(9, 0)), with(nowak));
    store("FV/3", QDateTime(test_today().addDays(-1), QTime(9, 0)), with(kowalski));
    filter_from(test_today().addDays(-10));
    InvoiceView v(InvoiceCategory::SALES);
    v.show();
    // The search hides rows in the table and leaves them in the model, so the hidden state is
    // checked row by row instead of counting model rows.
    const auto shown = [&v] {
        QStringList out;
        for (int r = 0; r < v.model()->rowCount(); ++r) {
            if (!v.table()->isRowHidden(r)) out << v.model()->index(r, InvoiceTableModel::kNumber).data().toString();
        }
        return out;
    };
    ASSERT_TRUE(v.search_edit());
    EXPECT_EQ(shown(), (QStringList{"FV/3", "FV/2", "FV/1"}));

    // Typed key by key, any case, in any shown column.
    const struct {
        const char *typed;
        QStringList rows;
    } cases[] = {{"KOWAL", {"FV/3", "FV/1"}}, {"fv/2", {"FV/2"}}, {"brak takiej", {}}, {"", {"FV/3", "FV/2", "FV/1"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        v.search_edit()->clear();
        // The empty case types no key at all, so the clear() before it has to bring all rows back
        // by itself. "KOWAL" matches the contractor and "fv/2" the number, both regardless of
        // case.
        QTest::keyClicks(v.search_edit(), QString::fromUtf8(c.typed));
        EXPECT_EQ(shown(), c.rows);
    }

    QTest::keyClicks(v.search_edit(), "kowal");
    // A reload (a new matching invoice and one that does not match) keeps filtering.
    store("FV/4", QDateTime(test_today(), QTime(9, 0)), with(kowalski));
    // Loaded by the refresh but not matching, so it must be hidden as soon as the list is read
    // again.
    store("FV/5", QDateTime(test_today(), QTime(9, 0)), with(nowak));
    v.refresh_button()->click();
    EXPECT_EQ(shown(), (QStringList{"FV/4", "FV/3", "FV/1"}));
    // The date filter narrows what is loaded; the search still applies to it.
    v.date_from_edit()->setDate(test_today().addDays(-2));
    // FV/1 is three days old and falls out of the range. FV/2 is two days old and gets loaded, but
    // the search still hides it.
    EXPECT_EQ(shown(), (QStringList{"FV/4", "FV/3"}));
    // Sorting moves rows, not the filter.
    v.table()->sortByColumn(InvoiceTableModel::kNumber, Qt::AscendingOrder);
    // The model's order changes while hiding works by row position, so the filter has to be
    // applied to the new order.
    EXPECT_EQ(shown(), (QStringList{"FV/3", "FV/4"}));

    // A row the search hides is no longer current, so Enter acts on nothing hidden.
    v.search_edit()->clear();
    // FV/5 is selected while it is visible, and the search typed next hides it.
    v.table()->selectRow(row_of(v, "FV/5"));
    QTest::keyClicks(v.search_edit(), "kowal");
    QTest::keyClick(v.table(), Qt::Key_Return);
    // A preview of the hidden FV/5 would be recorded here. The user would see an invoice open that
    // is not in the list.
    EXPECT_TRUE(actions.calls.empty());

    // Tab goes from the search field to the list.
    QApplication::setActiveWindow(&v);
    // Keyboard focus is only given in an active window, so the Tab check has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    v.search_edit()->setFocus();
    QTest::keyClick(v.search_edit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), v.table());
}

TEST_F(InvoiceViewTest, EnterOpensThePreviewAndDeleteAsksToDelete) {
    RecordedActions actions;
    store("FV/1", QDateTime(test_today(), QTime(9, 0)));
    // Stored last, so it stands in row 0, the row selected below.
    const qint64 second = store("FV/2", QDateTime(test_today(), QTime(9, 0)));
    InvoiceView v(InvoiceCategory::SALES);
    v.show();
    v.table()->setFocus();
    v.table()->selectRow(0);
    QTest::keyClick(v.table(), Qt::Key_Return);
    EXPECT_EQ(actions.calls, (std::vector<Call>{{"preview", second, 0}}));
    // No answer is scripted, and the question then counts as answered No. The row count below
    // confirms that nothing was deleted.
    QTest::keyClick(v.table(), Qt::Key_Delete);  // answered No
    EXPECT_TRUE(prompts_.saw(Kind::Question, "Usuń", "Czy usunąć fakturę FV/2?"));
    EXPECT_EQ(v.model()->rowCount(), 2);
}

class InvoiceDeletion : public InvoiceViewTest {
protected:
    // Adds an item and a payment part to the invoice, so a test can see that deleting takes the
    // dependent rows along. The invoice is committed first, since both refer to its id.
    qint64 with_items(const QString &number, std::optional<qint64> contractor, InvoiceType type = InvoiceType::VAT) {
        const qint64 id = store(number, QDateTime(test_today(), QTime(9, 0)), [&](Invoice &i) {
            i.contractor_id = contractor;
            i.type = type;
        });
        Session s = get_db();
        InvoiceItem item = test::make_item("Usługa", 1, 100, 0.23);
        item.invoice_id = id;
        s.insert(item);
        InvoicePaymentBreakdown part;
        part.invoice_id = id;
        part.amount = 123;
        s.insert(part);
        s.commit();
        return id;
    }
    // The session is a temporary that lives until the end of the expression, so the answer comes
    // from the database and not from an earlier read.
    bool exists(qint64 id) { return bool(get_db().get<Invoice>(id)); }
    bool contractor_exists(qint64 id) { return bool(get_db().get<Contractor>(id)); }
};

TEST_F(InvoiceDeletion, LastInvoiceOfAContractorAsksAboutTheContractor) {
    // The second round stores another contractor of the same name, though the first one may still
    // exist. Each has a single invoice, so the question must go by id and not by name.
    for (bool delete_contractor : {false, true}) {
        const qint64 k = store_contractor("Jan Nowak");
        const qint64 id = with_items(delete_contractor ? "FV/2" : "FV/1", k);
        InvoiceView v(InvoiceCategory::SALES);
        prompts_.clear();
        // Answers are used in the order of the questions: the first confirms the invoice, the
        // second decides about the contractor.
        prompts_.answers = {true, delete_contractor};
        v.delete_invoice(*v.model()->get_invoice(row_of(v, delete_contractor ? "FV/2" : "FV/1")));
        ASSERT_EQ(prompts_.shown.size(), 2);
        EXPECT_EQ(prompts_.shown[1].title, "Usuń Kontrahenta");
        EXPECT_EQ(prompts_.shown[1].text,
                  "Kontrahent 'Jan Nowak' nie ma już żadnych przypisanych faktur. Czy usunąć go z bazy?");
        EXPECT_FALSE(exists(id));
        Session s = get_db();
        // Rows left without their invoice would not show up in any list, so they are looked for
        // directly.
        EXPECT_TRUE(items_of(s, id).empty());
        EXPECT_TRUE(payment_breakdowns_of(s, id).empty());
        EXPECT_EQ(contractor_exists(k), !delete_contractor);
        EXPECT_EQ(row_of(v, delete_contractor ? "FV/2" : "FV/1"), -1);  // reloaded
    }
}

TEST_F(InvoiceDeletion, NoContractorQuestionWhileAnotherEntryRefersToIt) {
    const qint64 k = store_contractor("Jan Nowak");
    const qint64 id = with_items("FV/1", k);
    // An entry of type INNE is missing from the list but still refers to the contractor. Going by
    // the visible rows alone would offer to delete a contractor that is in use.
    with_items("ZUS 01/2026", k, InvoiceType::INNE);  // not listed, still the contractor's
    const qint64 kept = with_items("FV/3", std::nullopt);
    InvoiceView v(InvoiceCategory::SALES);
    // Answered No, so the invoice must stay.
    prompts_.answers = {false};
    v.delete_invoice(*v.model()->get_invoice(row_of(v, "FV/3")));
    EXPECT_TRUE(exists(kept));  // answered No
    prompts_.clear();
    // The second Yes is there to be used if the contractor question came up. Exactly one prompt
    // shows that it did not.
    prompts_.answers = {true, true};
    v.delete_invoice(*v.model()->get_invoice(row_of(v, "FV/1")));
    ASSERT_EQ(prompts_.shown.size(), 1);
    EXPECT_EQ(prompts_.shown[0].text, "Czy usunąć fakturę FV/1?");
    EXPECT_FALSE(exists(id));
    EXPECT_TRUE(contractor_exists(k));
}

TEST_F(InvoiceDeletion, AnInvoiceWithAKsefNumberIsRefusedEvenOneNumberedAfterTheListWasRead) {
    const qint64 id = with_items("FV/5/2026", store_contractor("Jan Nowak"));
    InvoiceView v(InvoiceCategory::SALES);
    // Taken before the number is written, so this copy says the invoice may still be deleted. The
    // decision has to rest on the row as stored now.
    const Invoice listed = *v.model()->get_invoice(0);
    {
        Session s = get_db();
        s.exec("UPDATE invoices SET ksef_number = 'K-55', is_sent_to_ksef = 1 WHERE id = ?", {id});
        s.commit();
    }
    // Both answers are Yes, so it is the rule that keeps the invoice and not a question answered
    // No.
    prompts_.answers = {true, true};
    v.delete_invoice(listed);
    ASSERT_EQ(prompts_.shown.size(), 1);
    EXPECT_EQ(prompts_.shown[0].kind, Kind::Warning);
    EXPECT_EQ(prompts_.shown[0].title, "Nie można usunąć");
    // The warning has to name the invoice and its KSeF number and point to a correcting invoice as
    // the way to go.
    EXPECT_TRUE(prompts_.shown[0].text.contains("FV/5/2026") && prompts_.shown[0].text.contains("K-55") &&
                prompts_.shown[0].text.contains("korygującą"))
        << prompts_.shown[0].text.toStdString();
    EXPECT_TRUE(exists(id));
    // Dereferencing the temporary unique_ptr gives an lvalue session that lives until the count is
    // taken.
    EXPECT_EQ(items_of(*std::make_unique<Session>(get_db()), id).size(), 1u);
}

class InvoiceExport : public InvoiceViewTest {
protected:
    // Exports through the menu entry, with the answer of the file dialog scripted beforehand. It
    // returns the chosen path whether or not anything was written, so callers check the prompts or
    // the file.
    QString run_export(InvoiceView &v, const QString &number) {
        prompts_.clear();
        prompts_.files = {out_.filePath("out.xml")};
        const std::unique_ptr<QMenu> menu = v.build_context_menu(row_of(v, number));
        for (QAction *a : menu->actions())
            if (a->text() == "Eksport XML") a->trigger();
        return out_.filePath("out.xml");
    }
    static QByteArray read(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // GoogleTest builds the fixture anew for each test, so each one gets an empty folder, which is
    // removed afterwards.
    QTemporaryDir out_;
};

TEST_F(InvoiceExport, AStoredDocumentIsWrittenByteForByteUnderTheProposedName) {
    // Line endings of both kinds, Polish letters, no final line break: none may change.
    const QString stored = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Faktura>\n<P_2>FV/1/2025</P_2>"
                           "<P_7>Łódź – usługa</P_7>\r\n</Faktura>";
    store("FV/1/2025", QDateTime(test_today(), QTime(9, 0)), [&](Invoice &i) { i.ksef_xml = stored; });
    InvoiceView v(InvoiceCategory::SALES);  // no company row: a stored document needs none
    const QString path = run_export(v, "FV/1/2025");
    ASSERT_GE(prompts_.shown.size(), 2);
    EXPECT_EQ(prompts_.shown[0].kind, Kind::SaveFile);
    EXPECT_EQ(prompts_.shown[0].title, "Zapisz XML");
    // The slashes of the number become underscores, as they would otherwise be read as folders.
    // The scripted answer then picks a different path.
    EXPECT_EQ(prompts_.shown[0].text, QDir::homePath() + "/Downloads/Faktura_FV_1_2025.xml");
    EXPECT_TRUE(prompts_.saw(Kind::Information, "Sukces", "Zapisano plik XML w:\n" + path));
    EXPECT_EQ(read(path), stored.toUtf8());
    // The folder holds the chosen file alone, so no temporary or partial file may stay beside it.
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::Files), QStringList{"out.xml"});
}

TEST_F(InvoiceExport, WithoutAStoredDocumentANewOneIsGeneratedAndValid) {
    Session s = get_db();
    // Unlike a stored document, a generated one needs the company's data, so the row has to exist
    // before the export.
    const CompanyConfig company = test::insert_company(s);
    const Contractor buyer = test::insert_contractor(s, test::domestic_contractor());
    test::InvoiceDraft draft = test::invoice_draft(test::InvoiceKind::Transfer, company, buyer, "FV/2/2026");
    // Moves the draft into the default filter of one month back to today. Otherwise the view might
    // not list it.
    draft.invoice.date_issue = QDateTime(test_today(), QTime(9, 0));
    test::insert_invoice(s, draft);
    // Committed before the view is built, because the view reads through a session of its own.
    s.commit();
    InvoiceView v(InvoiceCategory::SALES);
    const QString path = run_export(v, "FV/2/2026");
    EXPECT_TRUE(prompts_.saw(Kind::Information, "Sukces", "Zapisano plik XML w:\n" + path));
    const QByteArray xml = read(path);
    EXPECT_TRUE(xml.startsWith("<?xml")) << xml.left(80).toStdString();
    EXPECT_TRUE(xml.contains("<P_2>FV/2/2026</P_2>"));
    // An empty result means that the file is valid against the schema. Otherwise the text says
    // what is wrong.
    EXPECT_EQ(test::xmllint_validate(path, "fa3/schemat_FA(3)_v1-0E.xsd"), QString());

    // Cancelled: nothing written, nothing said.
    QFile::remove(path);
    prompts_.clear();
    // Builds the menu by hand, because run_export would script a path. With none given, the file
    // dialog counts as cancelled.
    const std::unique_ptr<QMenu> menu = v.build_context_menu(row_of(v, "FV/2/2026"));
    for (QAction *a : menu->actions())
        if (a->text() == "Eksport XML") a->trigger();
    EXPECT_EQ(prompts_.shown.size(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(InvoiceExport, WithoutDocumentOrCompanyItWarns) {
    // No document and no company row: there is nothing to copy and nothing to generate one from.
    store("FV/3/2026", QDateTime(test_today(), QTime(9, 0)));
    InvoiceView v(InvoiceCategory::SALES);
    const QString path = run_export(v, "FV/3/2026");
    EXPECT_TRUE(prompts_.saw(Kind::Warning, "Błąd", "Brak konfiguracji firmy!"));
    // A path was scripted, so a file would exist here if the export had gone on after the warning.
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
