// Pictures of every screen and dialog on a small demo database, at 800×600,
// 1366×768 and 1280×900, in the light and the dark theme, for looking at layouts:
//   build/tests/screenshots [DIR]     (default: ./screenshots)
// Files are named SIZE-THEME-SCREEN.png, e.g. 800x600-light-sales.png. Each
// size is shot by a child run on an offscreen screen of that size; main window
// pages fill the screen, dialogs open at the size they choose, limited to it.
// A window that cannot shrink to the screen, and every message box a screen
// raised, is reported on stdout. Built with the tests, never run by them.
#include "support/test_env.h"
#include "database/database.h"
#include "logic/clock.h"
#include "gui_qt/about_dialog.h"
#include "gui_qt/contractor_dialog.h"
#include "gui_qt/declarations_view.h"
#include "gui_qt/invoice_dialog.h"
#include "gui_qt/invoice_preview.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/ksef_sync_range_dialog.h"
#include "gui_qt/nip_entry_dialog.h"
#include "gui_qt/product_dialog.h"
#include "gui_qt/settings_view.h"
#include "gui_qt/theme.h"
#include "gui_qt/utils/deliberate_choice.h"
#include "gui_qt/utils/prompts.h"
#include "logic/qt_translation.h"
#include "logic/record_data.h"
#include "main_window.h"
#include "support/fixtures.h"
#include "support/invoice_fixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <memory>

using namespace tarvalo;

namespace {

// Runs in two roles: without --size the program starts itself once per size, and with it the child
// builds a demo database in a temporary directory and takes the pictures. Screens are described by
// factories, so each window is created after its theme is applied and destroyed before the next
// one. The active database path is process-wide state: make_demo() leaves it on the demo database,
// and the first-run screen switches it only briefly. Demo must outlive the factories, since many
// of them hold a reference to it.
struct Demo {
    QString path;          // the demo database
    QString empty_path;    // a database without users (first run)
    qint64 sale_id = 0;    // a sale with several payment methods
    // The transfer sale that the correction editor starts from.
    qint64 corrected_id = 0;
    Contractor contractor;
    // The product inserted last, with its id, for the product form.
    Product product;
};

Product demo_product(const char *name, const char *sku, double net, double rate, const char *rate_name) {
    Product p;
    p.name = QString::fromUtf8(name);
    p.sku = QString::fromUtf8(sku);
    p.net_price = net;
    // Gross follows from net, e.g. 150 × 1.23 = 184.5.
    p.gross_price = net * (1.0 + rate);
    p.vat_rate = rate;
    // Kept apart from the number because a rate of 0.0 alone cannot tell "zw" from 0%.
    p.vat_rate_name = QString::fromUtf8(rate_name);
    p.unit = QStringLiteral("szt.");
    return p;
}

// A company, two contractors, one sale of every kind, three purchases, products and one user.
Demo make_demo(const QString &dir) {
    Demo d;
    d.empty_path = QDir(dir).filePath(QStringLiteral("pierwsze-uruchomienie.db"));
    configure_database_path(d.empty_path);
    init_db();
    check_and_migrate_db();

    // The demo database is configured second so that it stays the active one for the session below
    // and for the screens.
    d.path = QDir(dir).filePath(QStringLiteral("demo.db"));
    configure_database_path(d.path);
    init_db();
    check_and_migrate_db();
    Session s = get_db();
    const test::FixtureSet set = test::insert_fixture_set(s);
    d.sale_id = set.invoices.at(test::InvoiceKind::Mixed).id;
    d.corrected_id = set.invoices.at(test::InvoiceKind::Transfer).id;
    d.contractor = set.domestic;
    Contractor supplier;
    supplier.name = QStringLiteral("Hurtownia Papiernicza \"Biuro-Serwis\" Spółka z ograniczoną odpowiedzialnością");
    supplier.nip = QStringLiteral("5213017228");
    supplier.address = QStringLiteral("ul. Warszawska 112/4");
    supplier.postal_code = QStringLiteral("09-400");
    supplier.city = QStringLiteral("Płock");
    // Must come before the loops, which write the supplier.id filled in here into the invoices.
    s.insert(supplier);
    // Gives purchases dated 4, 5 and 6 March 2026 with net prices of 100, 200 and 300.
    for (int i = 1; i <= 3; ++i) {
        test::NewInvoice f;
        f.category = InvoiceCategory::PURCHASE;
        f.date_issue = test::day(2026, 3, 3 + i);
        const qint64 id = test::add_invoice(s, f, {{100.0 * i, 1.0, 0.23, std::nullopt, std::nullopt}},
                                            QStringLiteral("FZ/%1/03/2026").arg(i));
        s.exec(QStringLiteral("UPDATE invoices SET contractor_id = ? WHERE id = ?"), {supplier.id, id});
    }
    // Recent sales, so that lists starting a month back (the settlements) have rows.
    const QDate today = tarvalo::clock::today();
    for (int i = 1; i <= 4; ++i) {
        test::NewInvoice f;
        // Issue dates lie 3, 6, 9 and 12 days before today.
        f.date_issue = QDateTime(today.addDays(-3 * i), QTime(10, 0));
        const qint64 id = test::add_invoice(s, f, {{250.0 * i, 2.0, 0.23, std::nullopt, std::nullopt}},
                                            QStringLiteral("FV/%1/%2").arg(20 + i).arg(today.year()));
        // Sets up the payment states to be shown. Invoices 1 and 2 are unpaid, 3 has 100 paid, and
        // 4 is paid in full: 250 × 4 × 2 = 2000 net, 2460 with VAT, which is 1230 × 2. Deadlines
        // fall 11, 8, 5 and 2 days from today, and the contractors alternate.
        s.exec(QStringLiteral("UPDATE invoices SET contractor_id = ?, payment_deadline = ?, is_paid = ?, paid_amount = ? "
                              "WHERE id = ?"),
               {i % 2 ? d.contractor.id : supplier.id, QDateTime(today.addDays(14 - 3 * i), QTime(0, 0)), i == 4,
                i == 4 ? 1230.0 * 2 : (i == 3 ? 100.0 : 0.0), id});
    }
    // Each p is a copy because the elements of an initializer list are const, while insert() fills
    // in the id.
    for (Product p : {demo_product("Usługa programistyczna (godzina)", "USL-01", 150.0, 0.23, "23%"),
                      demo_product("Książka \"Podatki w praktyce\"", "KS-7", 59.0, 0.05, "5%"),
                      demo_product("Szkolenie BHP", "SZK-2", 400.0, 0.0, "zw")}) {
        s.insert(p);
        d.product = p;
    }
    User u;
    u.username = QStringLiteral("anna");
    u.perm_send_ksef = u.perm_receive_ksef = u.perm_settlements = u.perm_declarations = u.perm_settings = true;
    s.insert(u);
    // The screens open sessions of their own, so the data has to be committed before any of them
    // is made.
    s.commit();
    return d;
}

struct Screen {
    QString name;
    // Called once the theme is in place; the caller owns the widget it returns.
    std::function<std::unique_ptr<QWidget>()> make;
    bool page = true;  // a main window page (fills the size) or a dialog (its own size)
};

// The main window after a login on one page, and on one of the page's tabs.
std::unique_ptr<QWidget> logged_in(int content, int tab = -1) {
    Session s = get_db();
    // Expects a user in the active database, which is the demo one by now.
    const User u = s.first<User>().value();
    auto w = std::make_unique<MainWindow>();
    w->on_login_success(u);
    w->switch_content(content);
    // A tab index has an effect on the settings and declarations pages only; elsewhere it is
    // ignored. The page is switched to first, then its tab.
    if (tab >= 0 && content == MainWindow::kSettings) w->findChild<gui::SettingsView *>()->tabs()->setCurrentIndex(tab);
    if (tab >= 0 && content == MainWindow::kDeclarations) w->findChild<gui::DeclarationsView *>()->tabs()->setCurrentIndex(tab);
    return w;
}

std::unique_ptr<QWidget> editor(const Demo &d, int tab, bool correction = false) {
    // A correction passes no invoice of its own, only the id of the invoice to correct as the last
    // argument; otherwise the stored sale is opened for editing.
    auto e = correction ? std::make_unique<gui::InvoiceDialog>(nullptr, InvoiceCategory::SALES, std::nullopt,
                                                               std::nullopt, d.corrected_id)
                        : std::make_unique<gui::InvoiceDialog>(nullptr, InvoiceCategory::SALES, d.sale_id);
    e->tabs()->setCurrentIndex(tab);
    return e;
}

std::vector<Screen> screens(const Demo &d) {
    const QString version = MainWindow::APP_VERSION;
    std::vector<Screen> out = {
        {"first-run", [&d] {
             // Only the constructor runs on the empty database. The path is put back before the
             // window is shown, so that later screens find the demo data again.
             configure_database_path(d.empty_path);
             auto w = std::make_unique<MainWindow>();
             configure_database_path(d.path);
             return w;
         }},
        {"login", [] { return std::make_unique<MainWindow>(); }},
        {"welcome", [] { return logged_in(MainWindow::kWelcome); }},
        {"sales", [] { return logged_in(MainWindow::kSalesInvoices); }},
        {"purchases", [] { return logged_in(MainWindow::kPurchaseInvoices); }},
        {"contractors", [] { return logged_in(MainWindow::kContractors); }},
        {"products", [] { return logged_in(MainWindow::kProducts); }},
        {"settlements", [] { return logged_in(MainWindow::kSettlements); }},
        {"declarations", [] { return logged_in(MainWindow::kDeclarations); }},
        {"declarations-vat", [] { return logged_in(MainWindow::kDeclarations, 1); }},
        {"declarations-jpk", [] { return logged_in(MainWindow::kDeclarations, 2); }},
    };
    // The order has to match the tabs of the settings page: the position selects the tab, while
    // the text only names the picture. A tab inserted in the page without an entry here would
    // shift the names after it.
    const char *const tabs[] = {"company", "ksef", "footer", "numbering", "vat-rates", "taxation", "users", "database"};
    for (int i = 0; i < int(std::size(tabs)); ++i) {
        // i is captured by value, since the factory runs after the loop has ended.
        out.push_back({QStringLiteral("settings-") + QLatin1String(tabs[i]), [i] { return logged_in(MainWindow::kSettings, i); }});
    }
    const std::vector<Screen> dialogs = {
        {"about", [version] { return std::make_unique<gui::AboutDialog>(version); }, false},
        {"invoice-editor", [&d] { return editor(d, 0); }, false},
        {"invoice-editor-payments", [&d] { return editor(d, 1); }, false},
        {"invoice-editor-options", [&d] { return editor(d, 2); }, false},
        {"invoice-editor-correction", [&d] { return editor(d, 0, true); }, false},
        {"invoice-editor-purchase", [] { return std::make_unique<gui::InvoiceDialog>(nullptr, InvoiceCategory::PURCHASE); }, false},
        {"nip-entry", [] { return std::make_unique<gui::NipEntryDialog>(); }, false},
        {"contractor-form", [&d] { return std::make_unique<gui::ContractorDialog>(nullptr, contractor_to_data(d.contractor)); }, false},
        {"contractor-form-new", [] { return std::make_unique<gui::ContractorDialog>(); }, false},
        {"product-form", [&d] { return std::make_unique<gui::ProductDialog>(nullptr, d.product); }, false},
        {"preview", [&d] { return std::make_unique<gui::InvoicePreviewDialog>(d.sale_id); }, false},
        {"preview-ksef", [&d] { return std::make_unique<gui::InvoicePreviewDialog>(d.sale_id, nullptr, 1); }, false},
        {"ksef-sync-range",
         [] {
             // Fixed dates keep this picture the same from one run to the next.
             return std::make_unique<gui::KsefSyncRangeDialog>(nullptr, QDate(2026, 3, 1), QDate(2026, 3, 31),
                                                               QStringLiteral("yyyy-MM-dd"), QDate(2026, 3, 20));
         },
         false},
    };
    out.insert(out.end(), dialogs.begin(), dialogs.end());
    return out;
}

void settle() {
    // Handling events can post new ones, such as layout requests and repaints, so one round may
    // not be enough. The fixed count also ends when a widget keeps posting events.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void use_theme(QApplication &app, bool dark) {
    if (dark) {
        gui::apply_dark_theme(app);
    } else {
        // The order matters: the palette is read from the style just set. Setting both explicitly
        // makes the light pictures independent of the desktop's own style.
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        app.setPalette(app.style()->standardPalette());
    }
}

// Runs this program once per size on an offscreen screen of that size, so that
// windows placing themselves by the screen see what they would see there.
int run_each_size(const QString &out_dir) {
    // Holds the screen descriptions and must outlive every child, since the directory is deleted
    // with this object.
    QTemporaryDir tmp;
    int failed = 0;
    for (const QSize &size : {QSize(800, 600), QSize(1366, 768), QSize(1280, 900)}) {
        const QString config = tmp.filePath(QStringLiteral("screen-%1x%2.json").arg(size.width()).arg(size.height()));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        // With a pixel ratio of 1, a page filling the 800×600 screen gives a picture of 800×600
        // pixels.
        f.write(QStringLiteral(R"({"screens": [{"name": "shot", "x": 0, "y": 0, "width": %1, "height": %2,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                    .arg(size.width())
                    .arg(size.height())
                    .toUtf8());
        // Flushes the description to disk before the child reads it.
        f.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The platform plugin is chosen when a process creates its application object, which is
        // why each size needs a child process.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        child.setProcessEnvironment(env);
        // Errors pass straight through, while standard output is collected and printed once the
        // child has ended, so the reports of the sizes stay in order.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {out_dir, QStringLiteral("--size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
        // -1 lifts the default limit of 30 seconds, which a full set of pictures could exceed.
        child.waitForFinished(-1);
        std::fputs(child.readAllStandardOutput().constData(), stdout);
        // A crash or an error code counts as a failure, but the remaining sizes are still shot.
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) ++failed;
    }
    return failed == 0 ? 0 : 1;
}

int shoot(int argc, char **argv, const QString &out_dir, const QSize &size) {
    // No outside service: the update check meets a closed local port.
    qputenv("TARVALO_UPDATE_URL", "http://127.0.0.1:9");
    QTemporaryDir data;
    // Redirects the settings before any QSettings object exists, as setPath() does not affect
    // existing ones. The user's own settings then neither influence the pictures nor get
    // overwritten by the filter dates written below.
    qputenv("XDG_CONFIG_HOME", data.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, data.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, data.path());
    QApplication app(argc, argv);
    gui::install_deliberate_choices(&app);
    install_qt_translation(app);
    QApplication::setOrganizationName(QStringLiteral("Tarvalo"));
    QApplication::setApplicationName(QStringLiteral("Tarvalo"));
    if (!QDir().mkpath(out_dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out_dir));
        return 1;
    }

    // Has to exist before the first screen is made: a real modal box would block the run with
    // nobody there to close it.
    gui::ScriptedPrompts prompts;  // boxes are recorded, never waited for
    const Demo demo = make_demo(data.path());
    for (const char *key : {"dateFromSales", "dateFromPurchase"}) {
        // An early start date keeps the sales and purchase lists from filtering out the demo
        // invoices of past months.
        QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Filters")).setValue(QLatin1String(key), QStringLiteral("2025-01-01"));
    }

    QTextStream log(stdout);
    int written = 0;
    for (const bool dark : {false, true}) {
        use_theme(app, dark);
        for (const Screen &screen : screens(demo)) {
            // Forgets the boxes of the previous screen, so that those reported below belong to
            // this one.
            prompts.clear();
            std::unique_ptr<QWidget> w = screen.make();
            // A dialog opens at the size it gave itself (else its hint), as far as the screen allows.
            const QSize own = w->testAttribute(Qt::WA_Resized) ? w->size() : w->sizeHint();
            // The screen limit is applied last and wins over the minimum hint: a dialog of
            // 1000×500 on an 800×600 screen is asked to be 800×500.
            const QSize wanted = screen.page ? size : own.expandedTo(w->minimumSizeHint()).boundedTo(size);
            w->resize(wanted);
            w->show();
            settle();
            const QString file = QStringLiteral("%1x%2-%3-%4.png")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), screen.name);
            // resize() cannot go below a window's minimum size, so the actual size is compared
            // once the layout has settled.
            if (w->width() > size.width() || w->height() > size.height()) {
                log << file << ": does not fit, " << w->width() << "x" << w->height() << "\n";
            }
            for (const auto &shown : prompts.shown) log << file << ": box \"" << shown.title << "\": " << shown.text << "\n";
            // grab() renders the widget itself, so it needs no visible display. A failed save ends
            // this child with 1, which the parent counts as a failed size.
            if (!w->grab().save(QDir(out_dir).filePath(file))) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            ++written;
            w->close();
        }
    }
    log << written << " pictures " << size.width() << "x" << size.height() << " in " << QDir(out_dir).absolutePath() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // Comes first and in both roles, since the child is a process of its own and the demo dates
    // are counted from this clock.
    tarvalo::test::pin_test_clock();
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const qsizetype size_at = args.indexOf(QStringLiteral("--size"));
    if (size_at >= 0 && size_at + 1 < args.size()) {
        const QStringList wh = args.at(size_at + 1).split(QLatin1Char('x'));
        // Removing the option and its value leaves the directory at index 0 wherever --size stood:
        // "out --size 800x600" gives "out" and the size 800×600.
        args.remove(size_at, 2);
        const QString out_dir = args.value(0, QStringLiteral("screenshots"));
        return shoot(argc, argv, out_dir, QSize(wh.value(0).toInt(), wh.value(1).toInt()));
    }
    // Created only in the parent role, because a process may have just one application object and
    // shoot() creates a QApplication. Starting children needs no GUI.
    QCoreApplication app(argc, argv);
    return run_each_size(args.value(0, QStringLiteral("screenshots")));
}
