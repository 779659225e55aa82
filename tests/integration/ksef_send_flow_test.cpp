// Sending a stored sales invoice and fetching its UPO against ksef-sim, the way
// the sales list and the command line do it: the document checked and stored
// first, the outcome stored on the invoice, duplicates judged by content, a
// failed login storing nothing, expired UPO links and access tokens.
#include "database/database.h"
#include "logic/clock.h"
#include "integration/ksef_sim_fixture.h"
#include "ksef/send_flow.h"
#include "ksef/upo_flow.h"
#include "logic/security.h"
#include "support/fixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace tarvalo;
using namespace tarvalo::ksef;
using tarvalo::test::KsefSimTest;
using tarvalo::test::kSimNip;

namespace {

// Drives the sending of a stored invoice and the fetching of its UPO end to end, mostly against a
// running ksef-sim. SetUp commits two sales invoices, and the tests push them through
// send_document, run_send, finish_send and fetch_upo, or through the command line as a separate
// process. The database is the shared state: a test acts, then rereads the row with stored() to
// see what was really committed. Tests that talk to KSeF call start_sim first; two need no server
// because the refusal comes from the flow itself. Some rows are altered with plain SQL to reach
// states the flow would not produce.
class KsefSendFlowTest : public KsefSimTest {
protected:
    // The base SetUp comes first because the database and config_ belong to it. complete_company
    // runs before the drafts, which are built from the buyer it returns and from config_. The
    // commit at the end lets the sessions opened later, and the command line processes, see both
    // rows.
    void SetUp() override {
        KsefSimTest::SetUp();
        Session s = get_db();
        const Contractor buyer = complete_company(s);
        const CompanyConfig &c = config_;
        test::InvoiceDraft draft = test::invoice_draft(test::InvoiceKind::Transfer, c, buyer, QStringLiteral("FV/7/2026"));
        invoice_id_ = test::insert_invoice(s, draft).id;
        test::InvoiceDraft other = test::invoice_draft(test::InvoiceKind::Cash, c, buyer, QStringLiteral("FV/8/2026"));
        other_id_ = test::insert_invoice(s, other).id;
        s.commit();
    }

    // Opens a new session for each call, so the result shows committed data and not objects cached
    // by an earlier session. The result of get is dereferenced unchecked: the id must exist.
    Invoice stored(qint64 id) {
        Session s = get_db();
        return *s.get<Invoice>(id);
    }

    // The innermost call runs first. If send_document throws FlowRefusal, neither run_send nor
    // finish_send is reached, so a refused document is not sent and no outcome is written.
    SendStored send(qint64 id) { return finish_send(id, run_send(send_document(id), fast())); }

    qint64 invoice_id_ = 0;
    qint64 other_id_ = 0;
};

TEST_F(KsefSendFlowTest, SendStoresTheOutcomeAndAResendIsTheDuplicateWithTheSameNumber) {
    start_sim();
    EXPECT_EQ(send_question(send_target(invoice_id_)), QStringLiteral("Czy wysłać fakturę FV/7/2026 do KSeF?\n(Środowisko: test)"));
    // Kept in a variable so that the bytes compared with the stored row are the same ones handed
    // to run_send below.
    const QByteArray document = send_document(invoice_id_);
    // Stored before anything is sent, so a repeat offers KSeF the same bytes.
    EXPECT_EQ(stored(invoice_id_).ksef_xml.toUtf8(), document);
    // Preparing the document must not look like sending it: the number appears on the row after
    // finish_send.
    EXPECT_TRUE(stored(invoice_id_).ksef_number.isEmpty());

    const SendStored first = finish_send(invoice_id_, run_send(document, fast()));
    // Fatal on purpose, since everything below reads the outcome of this send.
    ASSERT_TRUE(first.stored) << first.notice.text.toStdString();
    const Invoice sent = stored(invoice_id_);
    // A KSeF number begins with the seller's NIP and a dash, here "5265877635-". The rest depends
    // on the day and the server, so it is not compared.
    EXPECT_TRUE(sent.ksef_number.startsWith(kSimNip + QLatin1Char('-'))) << sent.ksef_number.toStdString();
    EXPECT_TRUE(sent.is_sent_to_ksef);
    EXPECT_EQ(sent.environment, QStringLiteral("test"));
    EXPECT_TRUE(sent.upo_datum.isValid());
    EXPECT_FALSE(sent.upo_url.isEmpty());
    EXPECT_FALSE(sent.ksef_session_reference.isEmpty());
    EXPECT_EQ(first.notice.title, QStringLiteral("Sukces"));
    EXPECT_EQ(first.notice.text, QStringLiteral("Faktura wysłana pomyślnie!\nNr KSeF: ") + sent.ksef_number);
    EXPECT_TRUE(first.offer_upo);
    // The work done, its session is closed (KSeF then makes the session's UPO),
    // and the UPO link's signature stays out of the log.
    const QString log = log_of_this_test();
    // The session reference stored on the invoice is part of the searched address, so closing some
    // other session would not satisfy the check.
    const qsizetype close = log.indexOf(QStringLiteral("REQUEST: POST ") + sim_url() + QStringLiteral("/sessions/online/") +
                                        sent.ksef_session_reference + QStringLiteral("/close"));
    // Must be fatal: with -1, mid() below would search the beginning of the log instead of the
    // close request.
    ASSERT_GE(close, 0);
    // The window of 600 characters ties the 204 to this request; searching the whole rest of the
    // log could find a later answer.
    EXPECT_TRUE(log.mid(close, 600).contains(QStringLiteral("RESPONSE: Status 204")));
    // section() from field 1 gives everything after the first question mark, which is the signed
    // query. If the link had no query the section would be empty, contains() would find it in any
    // log, and the check would fail instead of passing unnoticed.
    EXPECT_FALSE(log.contains(sent.upo_url.section(QLatin1Char('?'), 1))) << sent.upo_url.toStdString();

    // send_document offers the stored bytes again, so the server recognises the same content. The
    // flow counts that as stored, with the number of the first send, and differs only in the
    // notice.
    const SendStored again = send(invoice_id_);
    ASSERT_TRUE(again.stored) << again.notice.text.toStdString();
    EXPECT_EQ(again.notice.title, QStringLiteral("KSeF - Duplikat"));
    EXPECT_EQ(again.notice.text,
              QStringLiteral("Faktura przyjęta jako DUPLIKAT (była już wysłana).\nNr KSeF: ") + sent.ksef_number);
    EXPECT_EQ(stored(invoice_id_).ksef_number, sent.ksef_number);
}

// A KSeF number, its UPO and status belong to their environment. The company
// is on the test environment here.
TEST_F(KsefSendFlowTest, AnInvoiceAcceptedInProductionIsNeverSentElsewhereAndATestNumberGivesWay) {
    const QString production = QStringLiteral("5265877635-20261218-0100001AF629-AF");
    {
        Session s = get_db();
        // Written directly, because this state cannot be reached by sending from a company set to
        // the test environment.
        s.exec(QStringLiteral("UPDATE invoices SET ksef_number = ?, environment = 'prod', is_sent_to_ksef = 1, "
                              "upo_xml = '<UPO produkcyjne/>' WHERE id = ?"),
               {production, invoice_id_});
        s.commit();
    }
    try {
        // Expected to throw. FAIL() on the next line is reached only if it returns normally, and
        // it would then end the test.
        send_target(invoice_id_);
        FAIL() << "an invoice accepted in production was offered to the test environment";
    } catch (const FlowRefusal &e) {
        EXPECT_EQ(e.notice().text, QStringLiteral("Faktura FV/7/2026 została już przyjęta w produkcyjnym KSeF (nr %1). "
                                                  "Nie wysyła się jej ponownie do środowiska test.")
                                       .arg(production));
    }
    // Nor does a test outcome arriving by any other path replace the number.
    SendResult from_test;
    // Built by hand to skip send_target and run_send, so the check made by finish_send itself is
    // what protects the production number here.
    from_test.success = true;
    from_test.ksef_number = QStringLiteral("5265877635-20261218-0100002BB111-11");
    from_test.environment = QStringLiteral("test");
    EXPECT_FALSE(finish_send(invoice_id_, from_test).stored);
    // All three fields are read back, since replacing just one of them would leave a number, an
    // environment and a UPO that do not belong together.
    EXPECT_EQ(stored(invoice_id_).ksef_number, production);
    EXPECT_EQ(stored(invoice_id_).environment, QStringLiteral("prod"));
    EXPECT_EQ(stored(invoice_id_).upo_xml, QStringLiteral("<UPO produkcyjne/>"));

    // The other way round: production's number takes the place of a test one, without the test UPO.
    {
        Session s = get_db();
        // The second invoice starts as one already accepted in the test environment, with a test
        // number and a test UPO.
        s.exec(QStringLiteral("UPDATE invoices SET ksef_number = ?, environment = 'test', is_sent_to_ksef = 1, upo_xml = '<UPO testowe/>' WHERE id = ?"),
               {from_test.ksef_number, other_id_});
        s.commit();
    }
    // The copy keeps success = true; just the number and the environment change.
    SendResult from_production = from_test;
    from_production.ksef_number = QStringLiteral("5265877635-20261218-0100003CC222-22");
    from_production.environment = QStringLiteral("prod");
    ASSERT_TRUE(finish_send(other_id_, from_production).stored);
    const Invoice moved = stored(other_id_);
    EXPECT_EQ(moved.ksef_number, from_production.ksef_number);
    EXPECT_EQ(moved.environment, QStringLiteral("prod"));
    // The old UPO confirms the test number, so keeping it beside the production number would pair
    // the invoice with a confirmation of another one.
    EXPECT_TRUE(moved.upo_xml.isEmpty());
}

// Handed to the buyer before it reached KSeF (a PDF of the command line here):
// sent later with offlineMode and the very bytes the buyer's code I was made of.
TEST_F(KsefSendFlowTest, InvoicePrintedBeforeSendingGoesOfflineWithTheSameBytes) {
    start_sim();
    QTemporaryDir dir;
    // The command runs as another process on the same database file, so the document it made can
    // be read back through stored() afterwards.
    const test::ProcessResult pdf = test::run_cli(
        data_->db_path(), {QStringLiteral("pdf"), QStringLiteral("--invoice"), QString::number(invoice_id_), QStringLiteral("-o"),
                           dir.filePath(QStringLiteral("f.pdf"))});
    ASSERT_EQ(pdf.exit_code, 0) << pdf.err_text().toStdString();
    const QByteArray printed = stored(invoice_id_).ksef_xml.toUtf8();
    ASSERT_FALSE(printed.isEmpty());
    // The two invoices differ here in that one has been printed, which is what turns the answer of
    // send_offline.
    EXPECT_TRUE(send_offline(invoice_id_));
    EXPECT_FALSE(send_offline(other_id_));  // never printed

    // send_document and send_offline are both arguments of run_send, and C++ leaves their order
    // open. The answer of send_offline must therefore not change because send_document has just
    // stored a document; the online case below relies on the same.
    const SendStored sent = finish_send(invoice_id_, run_send(send_document(invoice_id_), fast(), send_offline(invoice_id_)));
    ASSERT_TRUE(sent.stored) << sent.notice.text.toStdString();
    EXPECT_TRUE(log_of_this_test().contains(QStringLiteral("\"offlineMode\": true")));
    const QString number = stored(invoice_id_).ksef_number;
    // A separate client with its own login asks the server what it holds, so the check does not
    // lean on anything the send flow remembered. It has to authenticate before the two queries.
    KsefClient client(config_, {}, fast());
    client.authenticate(kSimNip);
    EXPECT_EQ(client.get_invoice_xml(number), printed);
    // An empty optional means the invoice was not found; the ASSERT guards the dereference after
    // it.
    const std::optional<QJsonObject> meta = client.find_issued_invoice(number);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->value(QStringLiteral("invoicingMode")).toString(), QStringLiteral("Offline"));

    // One never handed out goes online.
    ASSERT_TRUE(finish_send(other_id_, run_send(send_document(other_id_), fast(), send_offline(other_id_))).stored);
    const std::optional<QJsonObject> online = client.find_issued_invoice(stored(other_id_).ksef_number);
    ASSERT_TRUE(online.has_value());
    EXPECT_EQ(online->value(QStringLiteral("invoicingMode")).toString(), QStringLiteral("Online"));
}

TEST_F(KsefSendFlowTest, SameNumberWithOtherContentIsNotTakenForTheOriginal) {
    start_sim();
    ASSERT_TRUE(send(invoice_id_).stored);
    const QString original = stored(invoice_id_).ksef_number;
    // Another document under the same number (edited after a send that seemed to fail).
    QByteArray edited = stored(invoice_id_).ksef_xml.toUtf8();
    // The text goes inside the element, before its closing tag, so the document stays well formed
    // and keeps the number FV/7/2026 while its hash changes.
    edited.replace("</P_7>", " (zmieniona)</P_7>");
    {
        Session s = get_db();
        // The row of FV/8/2026 now carries a document numbered FV/7/2026. send_document uses the
        // stored document, so the server gets the same invoice number twice with different
        // content.
        s.exec(QStringLiteral("UPDATE invoices SET ksef_xml = ? WHERE id = ?"), {QString::fromUtf8(edited), other_id_});
        s.commit();
    }
    const SendStored refused = send(other_id_);
    EXPECT_FALSE(refused.stored);
    EXPECT_EQ(refused.notice.title, QStringLiteral("Błąd wysyłki"));
    // The notice names the number of the first invoice, yet that number must not end up on this
    // row, as checked next.
    EXPECT_TRUE(refused.notice.text.contains(QStringLiteral("z inną treścią (Nr KSeF: ") + original))
        << refused.notice.text.toStdString();
    const Invoice left = stored(other_id_);
    EXPECT_TRUE(left.ksef_number.isEmpty());
    EXPECT_FALSE(left.is_sent_to_ksef);
    EXPECT_FALSE(left.upo_datum.isValid());
}

TEST_F(KsefSendFlowTest, FailedLoginStoresNothingAndSaysWhy) {
    start_sim();
    {
        Session s = get_db();
        // The token is stored encrypted, so the wrong one is encrypted as well; then the login
        // fails at the server and not while the configuration is read.
        s.exec(QStringLiteral("UPDATE company_config SET ksef_token_test = ?"), {*SecurityManager::encrypt(QStringLiteral("zly-token"))});
        s.commit();
    }
    const SendStored out = send(invoice_id_);
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.notice.box, FlowNotice::Box::Warning);
    EXPECT_EQ(out.notice.title, QStringLiteral("Błąd wysyłki"));
    // Only the beginning is compared, as further text follows the line break.
    EXPECT_TRUE(out.notice.text.startsWith(QStringLiteral("Odpowiedź KSeF: Brak tokenu autoryzacyjnego (niezalogowany).\n")))
        << out.notice.text.toStdString();
    const Invoice left = stored(invoice_id_);
    EXPECT_TRUE(left.ksef_number.isEmpty());
    EXPECT_FALSE(left.is_sent_to_ksef);
    EXPECT_FALSE(left.upo_datum.isValid());
    EXPECT_TRUE(left.upo_url.isEmpty());
}

TEST_F(KsefSendFlowTest, DocumentOutsideTheSchemaIsRefusedBeforeSending) {
    // No sim at all: nothing may leave the machine.
    {
        Session s = get_db();
        // The root element has the right name and namespace but no content. It parses as XML, so
        // the refusal must come from the schema check.
        s.exec(QStringLiteral("UPDATE invoices SET ksef_xml = ? WHERE id = ?"),
               {QStringLiteral("<?xml version=\"1.0\"?><Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"/>"), invoice_id_});
        s.commit();
    }
    try {
        // Called directly rather than through send(), which shows that this step alone refuses the
        // document.
        send_document(invoice_id_);
        FAIL() << "an invalid document was accepted";
    } catch (const FlowRefusal &e) {
        EXPECT_EQ(e.notice().title, QStringLiteral("Błąd walidacji XML"));
        EXPECT_TRUE(e.notice().text.startsWith(QStringLiteral("Dokument FA(3) jest niezgodny ze schematem"))) << e.notice().text.toStdString();
    }
}

TEST_F(KsefSendFlowTest, UpoIsStoredWithItsOwnDateAndAFailedDownloadChangesNothing) {
    start_sim();
    ASSERT_TRUE(send(invoice_id_).stored);
    // Read before the download, so that the number looked for in the UPO is the one stored by the
    // send.
    const Invoice sent = stored(invoice_id_);
    const UpoFetch fetched = fetch_upo(invoice_id_, fast());
    ASSERT_TRUE(fetched.stored) << fetched.description.toStdString();
    const Invoice with_upo = stored(invoice_id_);
    EXPECT_TRUE(with_upo.upo_xml.contains(sent.ksef_number));
    EXPECT_TRUE(with_upo.upo_xml.contains(QStringLiteral("http://upo.schematy.mf.gov.pl/KSeF/v4-3")));
    EXPECT_TRUE(with_upo.upo_datum.isValid());

    // A link that answers 404 and no session to ask for a current one (another
    // invoice: a KSeF number is stored once).
    const QString other_number = sent.ksef_number.left(sent.ksef_number.size() - 2) + QStringLiteral("00");
    {
        Session s = get_db();
        // Both references are set to NULL so that no newer link can be asked for, and the link
        // points to a UPO the sim does not have. The made-up number differs from the first
        // invoice's in its last two characters, which become 00.
        s.exec(QStringLiteral("UPDATE invoices SET ksef_number = ?, upo_url = ?, ksef_session_reference = NULL, "
                              "ksef_invoice_reference = NULL, is_sent_to_ksef = 1, upo_datum = NULL WHERE id = ?"),
               {other_number, sim_url() + QStringLiteral("/storage/upo/nie-ma?sig=x"), other_id_});
        s.commit();
    }
    const UpoFetch failed = fetch_upo(other_id_, fast());
    EXPECT_FALSE(failed.stored);
    // The HTTP status is carried through in code and shows up again in the notice title below.
    EXPECT_EQ(failed.code, 404);
    EXPECT_TRUE(failed.description.startsWith(QStringLiteral("Nie udało się pobrać UPO: "))) << failed.description.toStdString();
    const FlowNotice notice = upo_status_notice(failed);
    EXPECT_EQ(notice.title, QStringLiteral("Status KSeF (404)"));
    EXPECT_EQ(notice.text, QStringLiteral("Status: %1\nNr Ref: %2").arg(failed.description, other_number));
    // Neither the date nor the document may be set by a failed download, or the invoice would look
    // confirmed.
    const Invoice untouched = stored(other_id_);
    EXPECT_FALSE(untouched.upo_datum.isValid());
    EXPECT_TRUE(untouched.upo_xml.isEmpty());
}

TEST_F(KsefSendFlowTest, ExpiredUpoLinkIsReplacedByTheCurrentOne) {
    start_sim({QStringLiteral("--upo-link-ttl"), QStringLiteral("1")});
    ASSERT_TRUE(send(invoice_id_).stored);
    // Taken before fetch_upo, which overwrites the stored link.
    const QString stale = stored(invoice_id_).upo_url;
    // Over twice the lifetime of one second, so the link has expired even where times are kept in
    // whole seconds.
    QThread::msleep(2100);
    const UpoFetch fetched = fetch_upo(invoice_id_, fast());
    ASSERT_TRUE(fetched.stored) << fetched.description.toStdString();
    const Invoice with_upo = stored(invoice_id_);
    EXPECT_NE(with_upo.upo_url, stale);
    EXPECT_TRUE(with_upo.upo_xml.contains(with_upo.ksef_number));
    // Shows where the new link came from: the status of this invoice within its session was asked
    // for again.
    EXPECT_TRUE(log_of_this_test().contains(QStringLiteral("/sessions/") + with_upo.ksef_session_reference + "/invoices/"));
}

TEST_F(KsefSendFlowTest, ExpiredAccessTokenIsRefreshedOnceAndTheCallGoesOn) {
    start_sim({QStringLiteral("--access-ttl"), QStringLiteral("1")});
    KsefClient client(config_, {}, fast());
    ASSERT_TRUE(client.authenticate(kSimNip));
    // Remembered so that a changed token can prove the refresh.
    const QString first = client.session_token();
    // Longer than the token's lifetime of one second, so the next call goes out with an expired
    // token.
    QThread::msleep(1500);
    const QJsonObject list = client.get_invoice_list(tarvalo::clock::now_warsaw().addDays(-1), tarvalo::clock::now_warsaw());
    EXPECT_TRUE(list.contains(QStringLiteral("invoices")));
    EXPECT_NE(client.session_token(), first);
    // Exactly one refresh is expected: zero would mean the token was replaced some other way, and
    // two or more that the call kept refreshing.
    EXPECT_EQ(log_of_this_test().count(QStringLiteral("REQUEST: POST ") + sim_url() + QStringLiteral("/auth/token/refresh")), 1);
}

}  // namespace

namespace {

TEST_F(KsefSendFlowTest, CommandLineSendsAndFetchesTheUpoOrSaysWhyNot) {
    // The command line is a separate process and cannot be given the short waits of fast(), so the
    // sim answers without delays instead.
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("0"), QStringLiteral("--status-delay"), QStringLiteral("0")});
    // Puts "ksef" before the arguments and hands the sim's address to the child process through
    // its environment.
    auto cli = [&](const QStringList &args) {
        return test::run_cli(data_->db_path(), QStringList{QStringLiteral("ksef")} + args,
                             {QStringLiteral("TARVALO_KSEF_URL=") + sim_url()});
    };
    const QString id = QString::number(invoice_id_);
    // Asked before anything is sent: the invoice has no number yet, so the command ends with code
    // 1 and an explanation on the error stream.
    const test::ProcessResult early = cli({QStringLiteral("upo"), QStringLiteral("--invoice"), id});
    EXPECT_EQ(early.exit_code, 1);
    EXPECT_TRUE(early.err_text().contains(QStringLiteral("Faktura nie posiada numeru KSeF. Najpierw wyślij fakturę.")))
        << early.err_text().toStdString();

    const test::ProcessResult sent = cli({QStringLiteral("send"), QStringLiteral("--invoice"), id});
    ASSERT_EQ(sent.exit_code, 0) << sent.err_text().toStdString();
    const Invoice stored_invoice = stored(invoice_id_);
    // The whole output is compared, final line break included, so an extra message on standard
    // output would fail here.
    EXPECT_EQ(sent.out_text(), QStringLiteral("Faktura wysłana pomyślnie!\nNr KSeF: %1\n").arg(stored_invoice.ksef_number));

    const test::ProcessResult upo = cli({QStringLiteral("upo"), QStringLiteral("--invoice"), id});
    ASSERT_EQ(upo.exit_code, 0) << upo.err_text().toStdString();
    EXPECT_EQ(upo.out_text(), QStringLiteral("Zapisano UPO faktury %1\n").arg(stored_invoice.ksef_number));
    EXPECT_TRUE(stored(invoice_id_).upo_xml.contains(stored_invoice.ksef_number));

    // No invoice has this id; SetUp inserted just two.
    const test::ProcessResult missing = cli({QStringLiteral("send"), QStringLiteral("--invoice"), QStringLiteral("999")});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_TRUE(missing.err_text().contains(QStringLiteral("Nie znaleziono faktury w bazie."))) << missing.err_text().toStdString();
}

TEST_F(KsefSendFlowTest, Fa3OfASentInvoiceIsTheDocumentKsefHoldsAndAnUnsentOneIsMadeAnew) {
    start_sim({QStringLiteral("--auth-delay"), QStringLiteral("0"), QStringLiteral("--status-delay"), QStringLiteral("0")});
    const QStringList env{QStringLiteral("TARVALO_KSEF_URL=") + sim_url()};
    const QString id = QString::number(invoice_id_);
    const test::ProcessResult sent = test::run_cli(data_->db_path(), {"ksef", "send", "--invoice", id}, env);
    ASSERT_EQ(sent.exit_code, 0) << sent.err_text().toStdString();
    const QString number = stored(invoice_id_).ksef_number;
    QTemporaryDir dir;
    const QString held = dir.filePath(QStringLiteral("ksef.xml"));
    // Fetches the document from the sim by its number. These bytes are the reference for every
    // comparison below.
    const test::ProcessResult got = test::run_cli(data_->db_path(), {"ksef", "get", number, "-o", held}, env);
    ASSERT_EQ(got.exit_code, 0) << got.err_text().toStdString();
    QFile held_file(held);
    ASSERT_TRUE(held_file.open(QIODevice::ReadOnly));
    const QByteArray in_ksef = held_file.readAll();
    ASSERT_FALSE(in_ksef.isEmpty());

    // The stored rows change after sending: a document made from them now would differ.
    // The unsent invoice's stored document is a leftover that must not be written.
    {
        Session s = get_db();
        // Without a WHERE clause both invoices change. The sent one must ignore the new place,
        // while the unsent one must show it.
        s.exec(QStringLiteral("UPDATE invoices SET place_of_issue = 'Nowe Miasto'"));
        s.exec(QStringLiteral("UPDATE invoices SET ksef_xml = '<stary/>' WHERE id = ?"), {other_id_});
        s.commit();
    }
    const QString one = dir.filePath(QStringLiteral("jedna.xml"));
    const test::ProcessResult single = test::run_cli(data_->db_path(), {"fa3", "--invoice", id, "-o", one});
    ASSERT_EQ(single.exit_code, 0) << single.err_text().toStdString();
    QFile one_file(one);
    ASSERT_TRUE(one_file.open(QIODevice::ReadOnly));
    EXPECT_EQ(one_file.readAll(), in_ksef);
    // Without -o the document goes to standard output, and it must match byte for byte, with no
    // line break added.
    const test::ProcessResult to_stdout = test::run_cli(data_->db_path(), {"fa3", "--invoice", id});
    EXPECT_EQ(to_stdout.out, in_ksef);

    const QString folder = dir.filePath(QStringLiteral("paczka"));
    // With two invoices -o names a folder. File names come from the invoice numbers with slashes
    // turned into underscores: FV/7/2026 becomes Faktura_FV_7_2026.xml.
    const test::ProcessResult batch =
        test::run_cli(data_->db_path(), {"fa3", "--invoice", id, QString::number(other_id_), "-o", folder});
    ASSERT_EQ(batch.exit_code, 0) << batch.err_text().toStdString();
    QFile sent_copy(folder + QStringLiteral("/Faktura_FV_7_2026.xml"));
    ASSERT_TRUE(sent_copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent_copy.readAll(), in_ksef);
    QFile unsent(folder + QStringLiteral("/Faktura_FV_8_2026.xml"));
    ASSERT_TRUE(unsent.open(QIODevice::ReadOnly));
    // The new place proves that the document was built from the current row; the leftover stored
    // above does not contain it.
    EXPECT_TRUE(unsent.readAll().contains("<P_1M>Nowe Miasto</P_1M>"));

    // The printed code hashes the same bytes.
    const test::ProcessResult qr = test::run_cli(data_->db_path(), {"qr", "--invoice", id});
    ASSERT_EQ(qr.exit_code, 0) << qr.err_text().toStdString();
    // The 32 bytes of SHA-256 make 44 characters of Base64 with one padding sign, so 43 remain.
    // The URL alphabet avoids "/" and "+", which would break the path.
    const QByteArray hash =
        QCryptographicHash::hash(in_ksef, QCryptographicHash::Sha256).toBase64(QByteArray::Base64UrlEncoding |
                                                                               QByteArray::OmitTrailingEquals);
    // Only the first line of the output is compared, and the hash has to be its last path segment.
    EXPECT_TRUE(qr.out.split('\n').first().endsWith("/" + hash)) << qr.out_text().toStdString();
}

}  // namespace
