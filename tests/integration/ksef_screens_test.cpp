// The KSeF actions of the invoice lists and the connection tests of the KSeF
// settings tab, against ksef-sim: the send through KsefSendWorker behind the
// busy dialog (and its cancel), the UPO question, the synchronisation through
// KsefSyncWorker with its progress bar and cancel, and the reports.
#include "database/database.h"
#include "logic/clock.h"
#include "gui/shell_fixture.h"
#include "gui_qt/invoice_list_actions.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/ksef_busy_dialog.h"
#include "gui_qt/ksef_notice.h"
#include "gui_qt/ksef_send_flow.h"
#include "gui_qt/ksef_settings_tab.h"
#include "gui_qt/ksef_sync_flow.h"
#include "integration/ksef_sim_fixture.h"
#include "ksef/self_signed.h"
#include "support/fixtures.h"
#include "support/scripted_http_server.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvalo;
using namespace tarvalo::gui;
using tarvalo::test::KsefSimTest;
using tarvalo::test::kSimNip;
using Kind = ScriptedPrompts::Kind;

namespace {

// Drives the invoice lists' KSeF flows and the settings tab as a user would, with ScriptedPrompts
// giving the answers and recording each message shown. A flow's start() returns while its worker
// is still running; the tests then wait for done, which turns the event loop, and compare prompts,
// stored rows and the request log. The settings tab's calls are checked as soon as they return.
// Client options and list actions are shared by the whole process, so SetUp replaces them and
// TearDown puts them back.
class KsefScreensTest : public KsefSimTest {
protected:
    void SetUp() override {
        KsefSimTest::SetUp();
        gui_ksef_options() = fast();
        saved_actions_ = invoice_list_actions();
        // Records which invoice and tab would be opened instead of showing a preview window. The
        // lambda holds this, so it must not outlive the fixture.
        invoice_list_actions().open_preview = [this](QWidget *, qint64 id, int tab) { previews_ << qMakePair(id, tab); };
        Session s = get_db();
        const Contractor buyer = complete_company(s);
        const CompanyConfig &c = config_;
        test::InvoiceDraft draft = test::invoice_draft(test::InvoiceKind::Transfer, c, buyer, QStringLiteral("FV/9/2026"));
        invoice_ = test::insert_invoice(s, draft);
        // Committed before any flow starts, because other sessions, such as the one in stored(),
        // see only committed rows.
        s.commit();
        User user;
        user.username = QStringLiteral("anna");
        user.perm_send_ksef = user.perm_receive_ksef = true;
        sales_ = std::make_unique<InvoiceView>(InvoiceCategory::SALES);
        purchases_ = std::make_unique<InvoiceView>(InvoiceCategory::PURCHASE);
        sales_->set_permissions(user);
        purchases_->set_permissions(user);
    }
    void TearDown() override {
        // The views go first, while the replaced actions and options are still in place; only then
        // are the shared values restored.
        sales_.reset();
        purchases_.reset();
        invoice_list_actions() = saved_actions_;
        gui_ksef_options() = {};
        KsefSimTest::TearDown();
    }

    // Opens a new session on each call, so it returns what the flows have committed, while
    // invoice_ stays as it was at insertion. The row must exist, since the result is dereferenced
    // unchecked.
    Invoice stored() {
        Session s = get_db();
        return *s.get<Invoice>(invoice_.id);
    }

    test::TempSettings settings_;
    ScriptedPrompts prompts_;
    InvoiceListActions saved_actions_;
    QList<QPair<qint64, int>> previews_;
    Invoice invoice_;
    std::unique_ptr<InvoiceView> sales_, purchases_;
};

TEST_F(KsefScreensTest, SendFromTheListStoresTheNumberAndFetchesTheUpoOnYes) {
    start_sim();
    // Answers are used in the order the questions come: first whether to send, then whether to
    // fetch the UPO.
    prompts_.answers = {true, true};
    KsefSendFlow *flow = KsefSendFlow::start(*sales_, invoice_);
    ASSERT_NE(flow, nullptr);
    ASSERT_NE(flow->dialog(), nullptr);
    EXPECT_TRUE(flow->dialog()->isVisible());
    EXPECT_EQ(flow->dialog()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(flow->dialog()->text_label()->text(), QStringLiteral("Trwa łączenie z bramką KSeF i wysyłka..."));
    EXPECT_EQ(flow->dialog()->cancel_button()->text(), QStringLiteral("Anuluj"));
    // Attached before the event loop turns again in wait(), so a done delivered through the loop
    // is not missed.
    QSignalSpy done(flow, &KsefSendFlow::done);
    ASSERT_TRUE(done.wait(30000));

    const Invoice sent = stored();
    ASSERT_FALSE(sent.ksef_number.isEmpty());
    EXPECT_TRUE(sent.is_sent_to_ksef);
    EXPECT_EQ(sent.environment, QStringLiteral("test"));
    EXPECT_TRUE(sent.upo_datum.isValid());
    EXPECT_TRUE(sent.upo_xml.contains(sent.ksef_number));
    ASSERT_EQ(prompts_.shown.size(), 2);
    EXPECT_EQ(prompts_.shown[0].title, QStringLiteral("Wysyłka KSeF"));
    EXPECT_EQ(prompts_.shown[0].text, QStringLiteral("Czy wysłać fakturę FV/9/2026 do KSeF?\n(Środowisko: test)"));
    EXPECT_EQ(prompts_.shown[1].kind, Kind::Question);
    EXPECT_EQ(prompts_.shown[1].title, QStringLiteral("Sukces"));
    EXPECT_EQ(prompts_.shown[1].text, QStringLiteral("Faktura wysłana pomyślnie!\nNr KSeF: %1\n\nCzy chcesz POBRAĆ UPO teraz?")
                                          .arg(sent.ksef_number));
    EXPECT_EQ(previews_, (QList<QPair<qint64, int>>{{invoice_.id, 1}}));

    // "Pokaż UPO": the stored document, no request at all.
    const qsizetype logged = log_of_this_test().size();
    get_upo(*sales_, stored());
    EXPECT_EQ(previews_.size(), 2);
    EXPECT_EQ(prompts_.shown.size(), 2);
    EXPECT_EQ(log_of_this_test().size(), logged);

    // A re-send answers No to the UPO question: the duplicate with the same number.
    prompts_.answers = {true, false};
    // Passes the row as stored now, which already has its KSeF number, instead of the invoice_
    // copy from before the first send.
    KsefSendFlow *again = KsefSendFlow::start(*sales_, stored());
    ASSERT_NE(again, nullptr);
    QSignalSpy again_done(again, &KsefSendFlow::done);
    ASSERT_TRUE(again_done.wait(30000));
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("KSeF - Duplikat"));
    EXPECT_EQ(stored().ksef_number, sent.ksef_number);
}

TEST_F(KsefScreensTest, CancelledSendIsDroppedAndHoldsNothing) {
    // The delayed login keeps the worker busy, so the click below lands in the middle of a send
    // and not after it.
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("15")});
    prompts_.answers = {true};
    KsefSendFlow *flow = KsefSendFlow::start(*sales_, invoice_);
    ASSERT_NE(flow, nullptr);
    // Cancelling may delete both objects. QPointer turns null when that happens, where a plain
    // pointer would dangle in the checks below.
    QPointer<KsefSendWorker> worker = flow->worker();
    QPointer<KsefBusyDialog> dialog = flow->dialog();
    flow->dialog()->cancel_button()->click();
    // Waits for the thread itself to end, so that a late result, if there is one, has already been
    // queued when the event loop runs next.
    if (worker) worker->wait(30000);
    QTest::qWait(200);  // anything still queued is delivered now
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(prompts_.shown.size(), 1);  // only the question: the late result is not reported
    const Invoice after = stored();
    EXPECT_TRUE(after.ksef_number.isEmpty());
    EXPECT_FALSE(after.is_sent_to_ksef);
    EXPECT_FALSE(after.ksef_xml.isEmpty());  // stored before the send began
    // The worker left no transaction or lock behind.
    Session s = get_db();
    // Writes to the very row the worker was sending, from another session; a transaction left open
    // on it would make this update or the commit fail.
    s.exec(QStringLiteral("UPDATE invoices SET notes = ? WHERE id = ?"), {QStringLiteral("po anulowaniu"), invoice_.id});
    s.commit();
}

TEST_F(KsefScreensTest, SyncShowsProgressNOfTotalAndACancelKeepsWhatWasHandled) {
    {
        Session s = get_db();
        // The NIP is changed in the stored row and in config_ together, because the flow is handed
        // config_ while other code may read the row.
        s.exec(QStringLiteral("UPDATE company_config SET nip = '1111111111'"));
        s.commit();
        config_.nip = QStringLiteral("1111111111");
    }
    QStringList options;
    for (const char *name : {"FA_3_Przykład_9.xml", "FA_3_Przykład_3.xml", "FA_3_Przykład_5.xml", "FA_3_Przykład_7.xml",
                             "FA_3_Przykład_11.xml"})
        options << QStringLiteral("--receive") << QStringLiteral(TARVALO_TEST_DATA "/official/fa3/") + QString::fromUtf8(name);
    start_sim(options);
    const QString today = tarvalo::clock::today().toString(Qt::ISODate);
    KsefSyncFlow *flow = KsefSyncFlow::start(*purchases_, config_, today, today);
    ASSERT_NE(flow, nullptr);
    // Both places carry %1, so a single arg() fills them with the same day, as in "(2026-03-02 -
    // 2026-03-02)".
    EXPECT_EQ(flow->dialog()->text_label()->text(), QStringLiteral("Pobieranie faktur z KSeF (%1 - %1)...").arg(today));
    QProgressBar *bar = flow->dialog()->progress_bar();
    KsefSyncWorker *worker = flow->worker();
    QList<QPair<int, int>> shown;
    // With bar as context the lambda runs in the GUI thread, where the widget may be read. Each
    // step adds a pair of value and maximum, such as (0, 5) before the first invoice.
    QObject::connect(worker, &KsefSyncWorker::step, bar, [&] { shown << qMakePair(bar->value(), bar->maximum()); });
    // "Anuluj" while the third invoice is handled: it is finished, the rest is left.
    QObject::connect(worker, &KsefSyncWorker::step, worker, [flow](int done, int) {
        // The direct connection runs this in the worker's thread, and the blocking call holds the
        // worker until the GUI thread has handled the click. The cancel is therefore in effect
        // before a fourth invoice can begin. The GUI thread must be turning its event loop
        // meanwhile, as done.wait() does; the same blocking call made from the GUI thread itself
        // would deadlock.
        if (done == 3) QMetaObject::invokeMethod(flow->dialog()->cancel_button(), "click", Qt::BlockingQueuedConnection);
    }, Qt::DirectConnection);
    QSignalSpy done(flow, &KsefSyncFlow::done);
    ASSERT_TRUE(done.wait(30000));
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Sukces"),
                             QStringLiteral("Zakończono synchronizację.\nPobrano nowych faktur: 3")))
        << (prompts_.last() ? prompts_.last()->text.toStdString() : std::string());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), qMakePair(0, 5));
    // The recording lambda was connected before the cancelling one, so its call for step 3 is
    // queued ahead of the click and 3 of 5 is still seen.
    EXPECT_EQ(shown.last(), qMakePair(3, 5));
    Session s = get_db();
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'PURCHASE'")).toInt(), 3);
}

TEST_F(KsefScreensTest, DamagedDocumentIsListedTheRestKeptAndAFailedRunReported) {
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("zla.xml"));
    {
        // The inner scope closes the file, which writes out its content before the simulator is
        // given the path.
        QFile f(damaged);
        // The element is never closed, so the document is not well-formed XML.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Faktura>");
    }
    const QString good = QStringLiteral(TARVALO_TEST_DATA "/official/fa3/FA_3_Przykład_9.xml");
    start_sim({QStringLiteral("--receive"), damaged + QStringLiteral(",raw,buyer=") + kSimNip, QStringLiteral("--receive"),
               good + QStringLiteral(",buyer=") + kSimNip});
    const QString today = tarvalo::clock::today().toString(Qt::ISODate);
    {
        KsefSyncFlow *flow = KsefSyncFlow::start(*purchases_, config_, today, today);
        QSignalSpy done(flow, &KsefSyncFlow::done);
        ASSERT_TRUE(done.wait(30000));
    }
    // saw() looks through all prompts, as this report is followed by another: the list of
    // unreadable documents must be the last one.
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Sukces"),
                             QStringLiteral("Zakończono synchronizację.\nPobrano nowych faktur: 1")));
    ASSERT_TRUE(prompts_.last());
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("Nieczytelne dokumenty KSeF"));
    EXPECT_TRUE(prompts_.last()->text.contains(QStringLiteral("(uszkodzony): Pobrany dokument nie jest poprawnym XML.")))
        << prompts_.last()->text.toStdString();
    {
        Session s = get_db();
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'PURCHASE'")).toInt(), 1);
    }

    // KSeF out of reach: the run fails, says why, and changes nothing.
    sim_.reset();
    // A loopback address keeps the failing run on this machine; it replaces the simulator's
    // address only after the first run has finished.
    qputenv("TARVALO_KSEF_URL", "http://127.0.0.1:9/v2");
    {
        KsefSyncFlow *flow = KsefSyncFlow::start(*purchases_, config_, today, today);
        QSignalSpy done(flow, &KsefSyncFlow::done);
        ASSERT_TRUE(done.wait(60000));
    }
    ASSERT_TRUE(prompts_.last());
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("Błąd KSeF"));
    EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Wystąpił błąd podczas pobierania:\n")));
    Session s = get_db();
    // Still the 1 invoice from the first run: the failure neither removed it nor added another.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'PURCHASE'")).toInt(), 1);
}

TEST_F(KsefScreensTest, SettingsConnectionTestAndKeyDownload) {
    start_sim();
    KsefSettingsTab tab;
    // Given with dashes, as a user may type it; the login below must succeed all the same.
    tab.set_nip_source([] { return QStringLiteral("526-587-76-35"); });
    tab.load(config_);  // test environment, token mode, the sim's token
    tab.test_ksef_connection();
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Sukces"),
                             QStringLiteral("Połączenie udane!\nZalogowano do środowiska TEST.\nToken sesji aktywny.")));
    // Only the field is changed and nothing is saved, so the failure that follows shows that the
    // test uses what the tab displays.
    tab.token_edit()->setText(QStringLiteral("nie-ten-token"));
    tab.test_ksef_connection();
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("Błąd Połączenia"));
    EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Wystąpił błąd podczas próby połączenia z KSeF:\n")));

    {
        Session s = get_db();
        // Clears any key stored so far, so the certificate found at the end can only come from
        // refresh_public_keys(). The session is committed and closed before the tab writes.
        s.exec(QStringLiteral("UPDATE company_config SET ksef_public_key_test = NULL"));
        s.commit();
    }
    tab.refresh_public_keys();
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Sukces"),
                             QStringLiteral("Pomyślnie pobrano i zapisano klucz publiczny dla środowiska test.")));
    Session s = get_db();
    EXPECT_TRUE(s.first<CompanyConfig>()->ksef_public_key_test.startsWith("-----BEGIN CERTIFICATE-----"));
}

TEST_F(KsefScreensTest, CertificateRefusedWith21115IsExplained) {
    // A KSeF that refuses the certificate of every request.
    test::ScriptedHttpServer refusing([](const test::ScriptedRequest &) {
        // Every request gets this same reply, so the login fails at its first call, whichever that
        // is. The code sits inside exceptionDetailList, and the tab must find it there to choose
        // the special message.
        return test::ScriptedReply::json(400, R"({"exception":{"exceptionDetailList":[{"exceptionCode":21115,)"
                                              R"("exceptionDescription":"Nieprawidłowy certyfikat."}]}})");
    });
    qputenv("TARVALO_KSEF_URL", (refusing.base_url() + QStringLiteral("/v2")).toUtf8());
    // The certificate carries the company's own NIP and comes with its matching key, so the
    // refusal stems from the server's reply and not from a wrong pair of files.
    const ksef::SelfSignedIdentity id = ksef::generate_self_signed(ksef::KeyKind::EcP256, QStringLiteral("Firma"), kSimNip);
    QTemporaryDir dir;
    // The certificate is queued before the key, the order in which the two load calls below ask
    // for a file. Each file is closed at the end of its pass, so its content is complete when it
    // is loaded.
    for (const auto &[name, content] : {std::pair{"c.pem", id.certificate_pem}, std::pair{"k.pem", id.private_key_pem}}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        prompts_.files << f.fileName();
    }
    KsefSettingsTab tab;
    tab.set_nip_source([] { return kSimNip; });
    tab.load(config_);
    // Switches the tab from the token mode that load() set, so that the connection test logs in
    // with the two files.
    tab.cert_choice()->setChecked(true);
    tab.load_cert_file();
    tab.load_key_file();
    tab.test_ksef_connection();
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->kind, Kind::Critical);
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("Nieprawidłowy Certyfikat"));
    EXPECT_EQ(prompts_.last()->text,
              QStringLiteral("System KSeF odrzucił certyfikat (Błąd 21115).\n\nMożliwe przyczyny:\n- Certyfikat wygasł,\n"
                             "- Certyfikat nie jest zaufany w wybranym środowisku (Test/Prod),\n"
                             "- NIP w certyfikacie nie zgadza się z NIP-em podmiotu.\n- Wybrane niewłaściwe pliki."));
}

}  // namespace
