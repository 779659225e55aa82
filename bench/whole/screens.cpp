/*
 * Drives the real main window through log-in, period changes and screen switches, and times each
 * action until the window is painted. Beside each timing it reads the matching rows straight from
 * the same file as the floor, and prints the medians as figures. One window and one user serve the
 * whole run, so the figures depend on their order: log-in comes first, and later ones start from
 * the state the earlier ones left. A memory run takes another path: it visits the screens once
 * without timing and reads the process's memory at the end.
 */
#include "screens.h"

#include "figure.h"
#include "sqlite_rows.h"
#include "workload.h"

#include "database/database.h"
#include "database/session.h"
#include "gui_qt/declarations_tables.h"
#include "gui_qt/declarations_view.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/settlements/settlements_view.h"
#include "logic/invoice_list.h"
#include "main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QStackedWidget>
#include <QTableWidget>
#include <cstdio>
#include <functional>
#include <map>

using namespace tarvalo;

namespace bench {

namespace {

// Counts paint events, so that a figure is known to include a painted screen.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Installed on the application object, the filter sees the events of every widget; returning
    // false lets each event go on to its receiver.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Points to the counter that lives in run_screens(), so timed() works only during that call.
PaintCounter *g_paints = nullptr;

// Everything the action queued (layouts, show events, loads), then the window painted.
void show_now(QWidget &window) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // repaint() paints before it returns, while update() would merely queue a paint that the clock
    // could miss.
    window.repaint();
}

// One action timed to the painted window; exits when nothing was painted.
double timed(QWidget &window, const std::function<void()> &action) {
    const int before = g_paints->paints;
    QElapsedTimer clock;
    clock.start();
    action();
    show_now(window);
    const double ms = clock.nsecsElapsed() / 1e6;
    // A hidden window gets no paint event from repaint(), and its time would look better than it
    // is. The non-zero exit makes the parent program count a miss.
    if (g_paints->paints == before) {
        std::fprintf(stderr, "nothing was painted after an action\n");
        std::exit(1);
    }
    return ms;
}

std::vector<Query> invoice_list_rows(InvoiceCategory category, const QDate &from, const QDate &to) {
    // The three statements share one filter and its binds, so the floor covers the list's
    // invoices, their contractors and their payment breakdowns for the same period.
    const InvoiceListFilter f = invoice_list_filter(category, from, to);
    return {{QStringLiteral("SELECT * FROM invoices WHERE %1 ORDER BY id DESC").arg(f.where), f.binds},
            {QStringLiteral("SELECT * FROM contractors WHERE id IN (SELECT contractor_id FROM invoices WHERE %1)")
                 .arg(f.where),
             f.binds},
            {QStringLiteral("SELECT * FROM invoice_payment_breakdowns WHERE invoice_id IN "
                            "(SELECT id FROM invoices WHERE %1)")
                 .arg(f.where),
             f.binds}};
}

std::vector<Query> settlement_rows(const QDate &from) {
    const QString day = from.toString(Qt::ISODate);
    return {{QStringLiteral("SELECT * FROM invoices WHERE date_issue >= ? ORDER BY id DESC"), {day}},
            {QStringLiteral("SELECT * FROM invoice_payment_breakdowns WHERE invoice_id IN "
                            "(SELECT id FROM invoices WHERE date_issue >= ?)"),
             {day}}};
}

// The statements the declarations screen runs for a year (or its VAT register
// tab, when first shown), caught once as it runs them (untimed): the floor
// steps the same reads through the C API.
std::vector<Query> year_sums(int year, bool vat_tab = false) {
    static std::map<std::pair<int, bool>, std::vector<Query>> caught;
    // The reference stays valid as the map grows. An empty list means that this year and tab have
    // not been caught yet.
    std::vector<Query> &queries = caught[{year, vat_tab}];
    if (queries.empty()) {
        Session s = get_db();
        const auto config = s.first<CompanyConfig>();
        // This read goes unobserved; it supplies the year's figures that read_vat_register()
        // needs, so its statements stay out of the VAT tab's floor.
        gui::YearFigures f = gui::read_year_figures(s, year, gui::watched_exemption_limit(config).has_value());
        set_statement_observer([&queries](const QString &sql, const QVariantList &binds) { queries.push_back({sql, binds}); });
        if (vat_tab) gui::read_vat_register(s, f);
        else gui::read_year_figures(s, year, gui::watched_exemption_limit(config).has_value());
        // Without this, statements of later timed actions would be added to the caught list.
        set_statement_observer({});
    }
    return queries;
}

// The user with the most permissions; a file without users gets the one its
// first start would create (every permission).
User full_user() {
    Session s = get_db();
    // The rank is the sum of three permission flags; among equal sums the lowest id comes first.
    const std::vector<User> users = s.select<User>(
        {}, {}, QStringLiteral("(perm_settlements + perm_declarations + perm_settings) DESC, id"));
    if (!users.empty()) return users.front();
    User u;
    u.username = QStringLiteral("admin");
    u.perm_send_ksef = u.perm_receive_ksef = u.perm_settlements = u.perm_declarations = u.perm_settings = true;
    s.insert(u);
    s.commit();
    return u;
}

class Screens {
public:
    Screens(const ScreenOptions &o) : o_(o), w_(describe_workload(o.db)) {}

    // The path is set before the window is built, and the window is shown and painted before the
    // log-in, so the cost of its first display is not in the log-in figure. The memory run
    // branches off before any timed figure.
    int run() {
        configure_database_path(o_.db);
        window_ = std::make_unique<MainWindow>();
        window_->resize(1280, 800);
        window_->show();
        show_now(*window_);
        user_ = full_user();
        if (o_.memory_only) return memory();
        login();
        sales_month();
        settlements_year();
        declarations_year();
        screen_switches();
        return 0;
    }

private:
    // The cast gives null when the widget at that index is of another class, so the index and V
    // must belong together.
    template <class V> V *screen(int index) { return qobject_cast<V *>(window_->content_stack()->widget(index)); }

    // Log-in and the switch to the sales list form one action, since the figure runs to the
    // visible list.
    void log_in() {
        window_->on_login_success(user_);
        window_->switch_content(MainWindow::kSalesInvoices);
    }

    void login() {
        std::vector<double> values, floors;
        for (int r = 0; r < o_.runs; ++r) {
            values.push_back(timed(*window_, [&] { log_in(); }));
            // The dates come from the view itself after the log-in, so the floor reads the period
            // the list has just shown.
            auto *sales = screen<gui::InvoiceView>(MainWindow::kSalesInvoices);
            floors.push_back(
                read_rows_ms(o_.db, invoice_list_rows(InvoiceCategory::SALES, sales->date_from(), sales->date_to())));
            // The last run stays logged in for the figures that follow. Before another run the
            // deferred deletes are carried out by hand: no event loop is running here, and
            // processEvents() would leave them pending.
            if (r + 1 < o_.runs) {
                window_->logout();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        print({QStringLiteral("login to the visible sales list"), QStringLiteral("ms"), median(values), median(floors),
               QStringLiteral("its rows by the SQLite C API"), false, {150, kNone, kNone}, o_.runs});
    }

    void sales_month() {
        window_->switch_content(MainWindow::kSalesInvoices);
        // The switch to the screen is painted here, so the runs time the change of period alone.
        show_now(*window_);
        auto *sales = screen<gui::InvoiceView>(MainWindow::kSalesInvoices);
        std::vector<double> values, floors;
        for (int r = 0; r < o_.runs; ++r) {
            // The busiest month and the one before it by turns, so that each run changes the filter.
            const QDate first = QDate(w_.month_year, w_.month, 1).addMonths(r % 2 ? -1 : 0);
            // The last day of the month: from 1 February 2025, a month on is 1 March, and a day
            // back is 28 February.
            const QDate last = first.addMonths(1).addDays(-1);
            values.push_back(timed(*window_, [&] { set_period(sales, first, last); }));
            floors.push_back(read_rows_ms(o_.db, invoice_list_rows(InvoiceCategory::SALES, first, last)));
        }
        // The count in the name is that of the busiest month; odd-numbered runs, counted from 0,
        // time the month before it.
        print({QStringLiteral("sales list, a month (%1 invoices)").arg(w_.month_sales), QStringLiteral("ms"),
               median(values), median(floors), QStringLiteral("its rows by the SQLite C API"), false,
               {150, kNone, kNone}, o_.runs});
    }

    static void set_period(gui::InvoiceView *view, const QDate &first, const QDate &last) {
        // The start quietly, the end as typed: one load, as after a change of the filter.
        view->date_from_edit()->blockSignals(true);
        view->date_from_edit()->setDate(first);
        view->date_from_edit()->blockSignals(false);
        // setDate() signals only a real change, so the end must differ from the one shown for the
        // list to load. The months taken by turns see to that between runs.
        view->date_to_edit()->setDate(last);
    }

    void settlements_year() {
        window_->switch_content(MainWindow::kSettlements);
        show_now(*window_);
        auto *view = screen<gui::SettlementsView>(MainWindow::kSettlements);
        std::vector<double> values, floors;
        for (int r = 0; r < o_.runs; ++r) {
            // The start moves by one day and back (offsets 0, 1, 0, 1), since setting the same
            // date again would signal nothing.
            const QDate from = w_.settlements_from.addDays(r % 2);
            values.push_back(timed(*window_, [&] { view->date_from()->setDate(from); }));
            floors.push_back(read_rows_ms(o_.db, settlement_rows(from)));
        }
        // The row count is what the table holds after the last run; with 5 runs that run has
        // offset 0.
        print({QStringLiteral("settlements list, a year (%1 rows)").arg(view->table()->rowCount()),
               QStringLiteral("ms"), median(values), median(floors), QStringLiteral("its invoices by the SQLite C API"),
               false, {150, kNone, kNone}, o_.runs});
    }

    void declarations_year() {
        window_->switch_content(MainWindow::kDeclarations);
        show_now(*window_);
        auto *view = screen<gui::DeclarationsView>(MainWindow::kDeclarations);
        // Away from the first year timed, so that every run changes the year.
        view->year_choice()->setCurrentIndex(view->year_choice()->findData(w_.year - 1));
        show_now(*window_);
        std::vector<double> values, floors;
        for (int r = 0; r < o_.runs; ++r) {
            // The remainder is taken first: for 2025 the runs use 2025, 2024, 2025 and so on.
            const int year = w_.year - r % 2;
            // Looked up outside the timing. Both years must be in the choice, as findData() gives
            // -1 for a missing one.
            const int index = view->year_choice()->findData(year);
            values.push_back(timed(*window_, [&] { view->year_choice()->setCurrentIndex(index); }));
            // year_sums() is evaluated before the call, so catching the statements is not part of
            // the floor's time.
            floors.push_back(read_values_ms(o_.db, year_sums(year)));
        }
        print({QStringLiteral("declarations screen, a year (%1)").arg(w_.year), QStringLiteral("ms"), median(values),
               median(floors), QStringLiteral("the year's sums by the SQLite C API"), false, {100, kNone, kNone},
               o_.runs});

        // Its VAT register tab, first shown after each change of the year.
        values.clear();
        floors.clear();
        QWidget *first_tab = view->tabs()->widget(0);
        QWidget *vat_tab = view->tabs()->widget(1);
        for (int r = 0; r < o_.runs; ++r) {
            // The years start the other way round here: after 5 runs above the screen stands at
            // w_.year, so the first run moves to the year before.
            const int year = w_.year - (r + 1) % 2;
            view->year_choice()->setCurrentIndex(view->year_choice()->findData(year));
            // The change of year is loaded and painted before the clock starts, so only the tab's
            // own work is timed.
            show_now(*window_);
            values.push_back(timed(*window_, [&] { view->tabs()->setCurrentWidget(vat_tab); }));
            floors.push_back(read_values_ms(o_.db, year_sums(year, true)));
            // Back to the first tab, so that the next change of year happens with the VAT tab
            // hidden and the tab is shown anew.
            view->tabs()->setCurrentWidget(first_tab);
        }
        print({QStringLiteral("declarations: VAT register tab shown"), QStringLiteral("ms"), median(values),
               median(floors), QStringLiteral("its purchases by the SQLite C API"), false, {150, kNone, kNone},
               o_.runs});
    }

    struct Switch {
        const char *name;
        int index;
        // Called after each timed switch, so it reads the period the screen holds at that moment;
        // an empty function means a screen without a floor.
        std::function<std::vector<Query>()> floor;
        bool stored_values = false;  // the floor takes values as stored (the screen sums them)
    };

    void screen_switches() {
        const std::vector<Switch> switches{
            {"purchase list", MainWindow::kPurchaseInvoices,
             [&] {
                 auto *v = screen<gui::InvoiceView>(MainWindow::kPurchaseInvoices);
                 return invoice_list_rows(InvoiceCategory::PURCHASE, v->date_from(), v->date_to());
             }},
            {"sales list", MainWindow::kSalesInvoices,
             [&] {
                 auto *v = screen<gui::InvoiceView>(MainWindow::kSalesInvoices);
                 return invoice_list_rows(InvoiceCategory::SALES, v->date_from(), v->date_to());
             }},
            {"contractors", MainWindow::kContractors,
             [] { return std::vector<Query>{{QStringLiteral("SELECT * FROM contractors"), {}}}; }},
            {"products", MainWindow::kProducts,
             [] { return std::vector<Query>{{QStringLiteral("SELECT * FROM products"), {}}}; }},
            {"settlements", MainWindow::kSettlements,
             [&] { return settlement_rows(screen<gui::SettlementsView>(MainWindow::kSettlements)->date_from()->date()); }},
            {"declarations", MainWindow::kDeclarations,
             [&] { return year_sums(screen<gui::DeclarationsView>(MainWindow::kDeclarations)->year()); }, true},
            {"configuration", MainWindow::kSettings, nullptr},
        };
        for (const Switch &sw : switches) {
            std::vector<double> values, floors;
            for (int r = 0; r < o_.runs; ++r) {
                // Each switch starts from the painted welcome screen; switching to a screen
                // already shown would measure nothing.
                window_->switch_content(MainWindow::kWelcome);
                show_now(*window_);
                values.push_back(timed(*window_, [&] { window_->switch_content(sw.index); }));
                // Without a floor the list stays empty, its median is kNone, and the line shows
                // dashes for floor and ratio.
                if (sw.floor) floors.push_back(sw.stored_values ? read_values_ms(o_.db, sw.floor()) : read_rows_ms(o_.db, sw.floor()));
            }
            print({QStringLiteral("screen shown: %1").arg(QLatin1String(sw.name)), QStringLiteral("ms"), median(values),
                   median(floors), sw.floor ? QStringLiteral("its rows by the SQLite C API") : QString(), false,
                   {150, kNone, kNone}, o_.runs});
        }
    }

    // Logs in once, opens the screens and sets the periods before reading the memory, so that the
    // loaded data is counted with the widgets.
    int memory() {
        log_in();
        show_now(*window_);
        // The loop relies on the screen indexes running on without gaps from kWelcome to
        // kDeclarations.
        for (int index = MainWindow::kWelcome; index <= MainWindow::kDeclarations; ++index) {
            window_->switch_content(index);
            show_now(*window_);
        }
        // With the periods the figures read.
        window_->switch_content(MainWindow::kSalesInvoices);
        const QDate first(w_.month_year, w_.month, 1);
        set_period(screen<gui::InvoiceView>(MainWindow::kSalesInvoices), first, first.addMonths(1).addDays(-1));
        show_now(*window_);
        window_->switch_content(MainWindow::kSettlements);
        screen<gui::SettlementsView>(MainWindow::kSettlements)->date_from()->setDate(w_.settlements_from);
        show_now(*window_);
        window_->switch_content(MainWindow::kDeclarations);
        auto *declarations = screen<gui::DeclarationsView>(MainWindow::kDeclarations);
        declarations->year_choice()->setCurrentIndex(declarations->year_choice()->findData(w_.year));
        show_now(*window_);

        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        double rss = kNone, hwm = kNone;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // Both labels wanted, "VmRSS:" and "VmHWM:", are six characters long; what follows is
            // padding, the number and "kB", so the first word after trimming is the number.
            const double kib = line.mid(6).trimmed().split(' ').value(0).toDouble();
            if (line.startsWith("VmRSS:")) rss = kib;
            if (line.startsWith("VmHWM:")) hwm = kib;
        }
        // KiB to decimal megabytes: 100,000 KiB become 102.4 MB. When no size was passed this is
        // 0, and ratio() then gives no ratio.
        const double bare = o_.bare_window_kib * 1024.0 / 1e6;
        print({QStringLiteral("memory after every screen (VmRSS)"), QStringLiteral("MB"), rss * 1024 / 1e6, bare,
               QStringLiteral("bare Qt window, peak"), false, {120, kNone, kNone}, 1});
        // The peak can exceed the current size, since memory given back to the system stays
        // counted in it.
        print({QStringLiteral("memory after every screen (VmHWM, peak)"), QStringLiteral("MB"), hwm * 1024 / 1e6, bare,
               QStringLiteral("bare Qt window, peak"), false, {120, kNone, kNone}, 1});
        return 0;
    }

    ScreenOptions o_;
    Workload w_;
    User user_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace

int run_screens(const ScreenOptions &options) {
    PaintCounter counter;
    g_paints = &counter;
    // The counter is declared before the Screens object is made, so it outlives the window whose
    // events it filters.
    qApp->installEventFilter(&counter);
    try {
        return Screens(options).run();
    } catch (const std::exception &e) {
        // An exception, such as one from opening the database, ends the child with code 1, which
        // the parent reports and counts as a miss.
        std::fprintf(stderr, "screens: %s\n", e.what());
        return 1;
    }
}

}  // namespace bench
