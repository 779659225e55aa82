// Synchronising received invoices from ksef-sim, which holds official FA(3)
// samples as invoices to the company: what is recorded, what is skipped or
// linked, a cancel, a damaged document, the elements a document carries
// beyond amounts, and the command line.
#include "database/database.h"
#include "logic/clock.h"
#include "database/snapshots.h"
#include "integration/ksef_sim_fixture.h"
#include "ksef/set_aside.h"
#include "ksef/sync_run.h"
#include "ksef/xml_generator.h"
#include "support/fa3_check.h"
#include "support/fixtures.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace tarvalo;
using namespace tarvalo::ksef;
using tarvalo::test::KsefSimTest;

namespace {

// SetUp() makes this the NIP of the company under test, so the samples count as invoices issued to
// it and sync as purchases.
const QString kBuyerNip = QStringLiteral("1111111111");   // the buyer of every official sample
const QString kSellerNip = QStringLiteral("9999999999");

// TARVALO_TEST_DATA has to be a plain string literal, because it is joined to the folder name at
// compile time.
QString sample(const QString &name) { return QStringLiteral(TARVALO_TEST_DATA "/official/fa3/") + name; }

// In this order KSeF lists them (one a minute); each with its own number.
const QStringList kSamples{
    QStringLiteral("FA_3_Przykład_9.xml"),  QStringLiteral("FA_3_Przykład_3.xml"),  QStringLiteral("FA_3_Przykład_5.xml"),
    QStringLiteral("FA_3_Przykład_7.xml"),  QStringLiteral("FA_3_Przykład_11.xml"), QStringLiteral("FA_3_Przykład_13.xml"),
    QStringLiteral("Fa_3_Przykład_17.xml"), QStringLiteral("Fa_3_Przykład_19.xml")};

// Each test starts ksef-sim with its own documents, runs the sync against it and reads the result
// back from the database. Tests address invoices by their position in listed_numbers(), so the
// order of the specs given to start_with() matters.
class KsefSyncTest : public KsefSimTest {
protected:
    void SetUp() override {
        KsefSimTest::SetUp();
        Session s = get_db();
        // The NIP goes into both the database and config_. The command line is handed only the
        // database path, while the calls made in this process take config_, so the two must agree.
        s.exec(QStringLiteral("UPDATE company_config SET nip = ?"), {kBuyerNip});
        s.commit();
        config_.nip = kBuyerNip;
    }

    // Puts the given options first and then one --receive pair for each document. The order of
    // receive_specs is the order in which the tests later expect the documents to be listed.
    void start_with(const QStringList &receive_specs, QStringList options = {}) {
        for (const QString &spec : receive_specs) options << QStringLiteral("--receive") << spec;
        start_sim(options);
    }

    // Despite its name the range begins yesterday, because the seeded invoices of the first test
    // are accepted a day before the samples.
    SyncRange today() const {
        const QString d = tarvalo::clock::today().toString(Qt::ISODate);
        return SyncRange{config_, InvoiceCategory::PURCHASE, tarvalo::clock::today().addDays(-1).toString(Qt::ISODate), d};
    }

    // The KSeF numbers of the stored documents, in KSeF's order.
    QStringList listed_numbers() {
        // Asks the simulator directly, with a client of its own, so that the expected numbers
        // don't come from the sync being tested. The time window covers the same two days as
        // today(). A reply without "invoices" gives an empty list, which the size checks in the
        // tests catch.
        KsefClient client(config_, {}, fast());
        client.authenticate(kBuyerNip);
        QStringList out;
        const QJsonArray entries = client
                                       .get_invoice_list(QDateTime(tarvalo::clock::today().addDays(-1), QTime(0, 0)),
                                                         QDateTime(tarvalo::clock::today(), QTime(23, 59, 59)),
                                                         QStringLiteral("subject2"))
                                       .value(QStringLiteral("invoices"))
                                       .toArray();
        for (const QJsonValue &v : entries) out << v.toObject().value(QStringLiteral("ksefNumber")).toString();
        return out;
    }

    // Reads the first value of any query as a number. It opens its own session, so a test has to
    // commit its rows before it counts them.
    static qint64 count(const QString &sql, const QVariantList &binds = {}) {
        Session s = get_db();
        return s.scalar(sql, binds).toLongLong();
    }
};

// Gives back a default-made Invoice when no row has the number, not an error, so a missing invoice
// shows up as fields that don't match.
Invoice by_ksef_number(const QString &number) {
    Session s = get_db();
    const auto inv = s.first<Invoice>(QStringLiteral("ksef_number = ?"), {number});
    return inv ? *inv : Invoice{};
}

// Sorted by the line position, because the tests pick lines by place (lines[0], rows[1]). The
// column name is quoted since INDEX is a keyword in SQL.
std::vector<InvoiceItem> items_of(qint64 id) {
    Session s = get_db();
    return s.select<InvoiceItem>(QStringLiteral("invoice_id = ?"), {id}, QStringLiteral("\"index\""));
}

// One run meets all the ways a listed invoice can be handled: new, already typed in by hand, and
// already known by its KSeF number. It also covers corrections with and without their original in
// the database.
TEST_F(KsefSyncTest, TenReceivedInvoicesAreRecordedSkippedOrLinked) {
    QStringList specs;
    // The two seeded invoices come first in the list, so kSamples[i] is found at numbers[i + 2]:
    // the first sample is numbers[2] and the last one numbers[9].
    for (const QString &name : kSamples) specs << sample(name);
    // Two more from another supplier, listed first (accepted yesterday).
    start_with(specs, {QStringLiteral("--seed"), QStringLiteral("2,buyer=%1,from=%2")
                                                     .arg(kBuyerNip, tarvalo::clock::today().addDays(-1).toString(Qt::ISODate))});
    // Read before the sync, because the record made below as already known needs the last number.
    const QStringList numbers = listed_numbers();
    ASSERT_EQ(numbers.size(), 10);
    {
        // The block ends this session before the sync starts, and the commit makes both records
        // visible to it.
        Session s = get_db();
        // Typed in before: the supplier's final invoice (linked) and one already known.
        Invoice typed = Invoice::new_record();
        typed.category = InvoiceCategory::PURCHASE;
        // This record has no KSeF number. What it shares with the document at numbers[8] is its
        // category, its invoice number and the seller's NIP, and the sync has to recognise it by
        // these.
        typed.number = QStringLiteral("FV2026/08/12");
        JsonObject seller;
        seller.set(QStringLiteral("nip"), kSellerNip);
        typed.seller_snapshot = seller;
        s.insert(typed);
        Invoice known = Invoice::new_record();
        known.category = InvoiceCategory::PURCHASE;
        // The invoice number differs from the document's on purpose: only the KSeF number
        // identifies this record, and the check further down shows that "znana" was not
        // overwritten.
        known.number = QStringLiteral("znana");
        known.ksef_number = numbers.last();
        s.insert(known);
        s.commit();
    }

    QStringList progress;
    QList<QPair<int, int>> steps;
    // The callbacks receive the message text and the step count. The third one, which can cancel
    // the run, is left null here, so the run goes through to the end.
    const int handled = run_ksef_sync(today(), {[&](const QString &t) { progress << t; },
                                                [&](int n, int total) { steps << qMakePair(n, total); }, nullptr},
                                      fast())
                            .stored;
    EXPECT_EQ(handled, 9);  // eight new, one linked, the known one skipped
    // value(3) yields an empty string when there are fewer messages, so a shorter run fails the
    // comparison and does not read past the end of the list.
    EXPECT_EQ(progress.value(3), QStringLiteral("Znaleziono 10 faktur. Rozpoczynam pobieranie..."));
    EXPECT_TRUE(progress.contains(QStringLiteral("Pobieranie [10/10]: %1...").arg(numbers.last())));
    EXPECT_EQ(steps.first(), qMakePair(0, 10));
    EXPECT_EQ(steps.last(), qMakePair(10, 10));
    // The known invoice is announced as 10/10 and counted as a step, yet its document must not be
    // requested from the server.
    EXPECT_FALSE(log_of_this_test().contains(QStringLiteral("/invoices/ksef/") + numbers.last()));

    // Eight new rows plus the two entered above make ten. Twelve would mean that the linked and
    // the known invoice had been stored a second time.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE category = 'PURCHASE'")), 10);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM contractors WHERE nip = ?"), {kSellerNip}), 1);
    // Ten invoices leave two contractors, one for the samples' supplier and one for the seeded
    // invoices: a supplier is created once, not once for each invoice.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM contractors")), 2);

    const Invoice linked = by_ksef_number(numbers[8]);
    EXPECT_EQ(linked.number, QStringLiteral("FV2026/08/12"));
    EXPECT_TRUE(linked.is_sent_to_ksef);
    // Linking adds the KSeF number, the sent flag and the document to the typed-in record but
    // leaves its lines alone, so it still has none.
    EXPECT_TRUE(linked.ksef_xml.contains(QStringLiteral("<RodzajFaktury>ROZ</RodzajFaktury>")));
    EXPECT_TRUE(items_of(linked.id).empty());
    EXPECT_EQ(by_ksef_number(numbers[9]).number, QStringLiteral("znana"));

    const Invoice seeded = by_ksef_number(numbers[0]);
    EXPECT_EQ(snapshot_text(seeded.seller_snapshot, QStringLiteral("nip")), QStringLiteral("5265877635"));
    EXPECT_EQ(items_of(seeded.id).size(), 1u);

    const Invoice first = by_ksef_number(numbers[2]);
    EXPECT_EQ(first.category, InvoiceCategory::PURCHASE);
    EXPECT_EQ(first.number, QStringLiteral("FV2026/02/150"));
    EXPECT_EQ(first.type, InvoiceType::VAT);
    EXPECT_DOUBLE_EQ(*first.total_gross, 2760.0);
    // The VAT is 2,760 - 2,300 = 460, which is 23 % of 2,000. The other 300 of the net total is
    // the exempt line.
    EXPECT_DOUBLE_EQ(*first.total_net, 2300.0);  // 23 % and exempt
    EXPECT_EQ(first.date_issue, QDateTime(QDate(2026, 2, 15), QTime(0, 0)));
    EXPECT_TRUE(first.receipt_date.isValid());
    EXPECT_EQ(first.notes, QStringLiteral("Kapiał zakładowy 5 000 000"));
    EXPECT_EQ(first.payment_deadline.date(), QDate(2026, 3, 15));
    // Only the beginning is compared, so the field may hold more text after the account number.
    EXPECT_TRUE(first.bank_account_number.startsWith(QStringLiteral("73111111111111111111111111")));
    EXPECT_EQ(snapshot_text(first.seller_snapshot, QStringLiteral("nip")), kSellerNip);
    EXPECT_EQ(snapshot_text(first.seller_snapshot, QStringLiteral("name")), QStringLiteral("ABC Leasing S.A."));
    EXPECT_EQ(snapshot_text(first.buyer_snapshot, QStringLiteral("nip")), kBuyerNip);
    // The two snapshots use different keys: the supplier's name is kept under "name", the
    // company's own under "company_name".
    EXPECT_EQ(snapshot_text(first.buyer_snapshot, QStringLiteral("company_name")), QStringLiteral("Firma testowa"));
    const std::vector<InvoiceItem> lines = items_of(first.id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].product_name, QStringLiteral("rata leasingowa za 01/2026"));
    EXPECT_DOUBLE_EQ(*lines[0].vat_rate, 0.23);
    // An exempt line has the numeric rate 0.0, so it is the name "zw" that tells it apart from a
    // line taxed at 0 %.
    EXPECT_DOUBLE_EQ(*lines[1].vat_rate, 0.0);
    EXPECT_EQ(lines[1].vat_rate_name, QStringLiteral("zw"));

    // A correction of the first: stored as it stands after the correction.
    const Invoice correction = by_ksef_number(numbers[3]);
    // The original was stored earlier in the same run, so the correction can be tied to it by
    // parent_id. Its totals are then the state after the change: 2,560.00 gross and 2,137.40 net,
    // not -200.00 and -162.60.
    EXPECT_EQ(correction.type, InvoiceType::KOREKTA);
    EXPECT_EQ(correction.parent_id, first.id);
    EXPECT_NEAR(*correction.total_gross, 2760.0 - 200.0, 1e-9);
    EXPECT_NEAR(*correction.total_net, 2300.0 - 162.60, 1e-9);
    EXPECT_EQ(items_of(correction.id).size(), 3u);
    // A correction whose invoice is not here keeps its differences.
    const Invoice orphan = by_ksef_number(numbers[5]);
    // With no original to apply the change to, the total stays the negative difference from the
    // document and parent_id stays empty.
    EXPECT_EQ(orphan.type, InvoiceType::KOREKTA);
    EXPECT_FALSE(orphan.parent_id.has_value());
    EXPECT_DOUBLE_EQ(*orphan.total_gross, -50000.0);
    EXPECT_EQ(by_ksef_number(numbers[6]).type, InvoiceType::KOREKTA);  // KOR_ZAL
    EXPECT_EQ(by_ksef_number(numbers[7]).type, InvoiceType::KOREKTA);
}

// A cancel ends the run but does not undo it: what was stored before the cancel stays in the
// database.
TEST_F(KsefSyncTest, CancelAfterThreeKeepsThree) {
    QStringList specs;
    for (const QString &name : kSamples) specs << sample(name);
    start_with(specs);
    int done = 0;
    // The last callback returns true for as long as the run may go on. The step callback feeds it
    // through done, so once step 3 is reported it returns false and no fourth document is stored.
    const int handled =
        run_ksef_sync(today(), {nullptr, [&](int n, int) { done = n; }, [&] { return done < 3; }}, fast()).stored;
    EXPECT_EQ(handled, 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE ksef_number IS NOT NULL AND ksef_number <> ''")), 3);
}

// One unreadable document must neither stop the run nor be lost. It is listed with a reason, and
// the next run tries it again.
TEST_F(KsefSyncTest, DamagedDocumentIsSetAsideTheOthersStoredAndItIsTriedAgain) {
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("uszkodzona.xml"));
    {
        // The block closes the file, so its content is on disk before the simulator is started
        // with its path.
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text breaks off with Faktura and Fa still open, so it is not well-formed XML even
        // though it holds an invoice number.
        f.write("<?xml version=\"1.0\"?><Faktura><Fa><P_2>1/2026</P_2>");
    }
    // The damaged document stands between two good ones, so storing the third shows that the run
    // went on after the failure. Options follow the path after commas.
    start_with({sample(kSamples[0]), damaged + QStringLiteral(",raw,buyer=") + kBuyerNip, sample(kSamples[1])});
    const QStringList numbers = listed_numbers();
    ASSERT_EQ(numbers.size(), 3);
    const SyncOutcome first = run_ksef_sync(today(), {}, fast());
    // The outcome splits the total: 2 stored plus 1 set aside gives the 3 that were listed.
    EXPECT_EQ(first.stored, 2);
    EXPECT_EQ(first.set_aside, 1);
    EXPECT_EQ(first.total, 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE ksef_number IN (?, ?)"), {numbers[0], numbers[2]}), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE ksef_number = ?"), {numbers[1]}), 0);
    // Opens a new session on every call, so the second call sees what the second run wrote.
    auto listed = [] {
        Session s = get_db();
        return set_aside_documents(s);
    };
    std::vector<SetAsideDocument> aside = listed();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].ksef_number, numbers[1]);
    EXPECT_EQ(aside[0].kind, SetAsideKind::Damaged);
    EXPECT_EQ(aside[0].reason, QStringLiteral("Pobrany dokument nie jest poprawnym XML."));
    EXPECT_EQ(aside[0].category, QStringLiteral("PURCHASE"));

    // The next run downloads it again (and only it); still damaged, it stays listed.
    const qint64 log_before = log_of_this_test().size();
    const SyncOutcome second = run_ksef_sync(today(), {}, fast());
    // The two good invoices are already known by their KSeF numbers and are not counted again.
    EXPECT_EQ(second.stored, 0);
    EXPECT_EQ(second.set_aside, 1);
    const QString second_log = log_of_this_test().mid(log_before);
    EXPECT_TRUE(second_log.contains(QStringLiteral("/invoices/ksef/") + numbers[1]));
    EXPECT_FALSE(second_log.contains(QStringLiteral("/invoices/ksef/") + numbers[0]));
    aside = listed();
    ASSERT_EQ(aside.size(), 1u);
    // The retry raises the counter on the existing entry. A second entry for the same document
    // would fail the size check above.
    EXPECT_EQ(aside[0].attempts, 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices")), 2);
}

// The three runs share one database, in this order: purchases, sales, and purchases again with the
// server out of reach.
TEST_F(KsefSyncTest, CommandLinePrintsTheCountOrTheError) {
    start_with({sample(kSamples[0]), sample(kSamples[1])});
    const QString d = tarvalo::clock::today().toString(Qt::ISODate);
    const test::ProcessResult run =
        test::run_cli(data_->db_path(), {QStringLiteral("ksef"), QStringLiteral("sync"), QStringLiteral("--from"), d,
                                         QStringLiteral("--to"), d},
                      {QStringLiteral("TARVALO_KSEF_URL=") + sim_url()});
    EXPECT_EQ(run.exit_code, 0) << run.err_text().toStdString();
    // The comparison is exact, so progress messages must not appear on standard output. They go to
    // the error stream, as the next check shows.
    EXPECT_EQ(run.out_text(), QStringLiteral("Zakończono synchronizację.\nPobrano nowych faktur: 2\n"));
    EXPECT_TRUE(run.err_text().contains(QStringLiteral("Znaleziono 2 faktur.")));

    // Sales: none issued by this company.
    const test::ProcessResult sales =
        test::run_cli(data_->db_path(), {QStringLiteral("ksef"), QStringLiteral("sync"), QStringLiteral("--from"), d,
                                         QStringLiteral("--to"), d, QStringLiteral("--sales")},
                      {QStringLiteral("TARVALO_KSEF_URL=") + sim_url()});
    EXPECT_EQ(sales.exit_code, 0) << sales.err_text().toStdString();
    EXPECT_TRUE(sales.out_text().endsWith(QStringLiteral("Pobrano nowych faktur: 0\n")));

    // Releases the simulator. The last run is pointed at a loopback port where no server is
    // expected, so the connection itself fails.
    sim_.reset();
    const test::ProcessResult down =
        test::run_cli(data_->db_path(), {QStringLiteral("ksef"), QStringLiteral("sync"), QStringLiteral("--from"), d,
                                         QStringLiteral("--to"), d},
                      {QStringLiteral("TARVALO_KSEF_URL=http://127.0.0.1:9/v2")});
    EXPECT_EQ(down.exit_code, 1);
    // Only the fixed heading is compared, because the lines after it depend on the network error.
    EXPECT_TRUE(down.err_text().contains(QStringLiteral("Wystąpił błąd podczas pobierania:\n"))) << down.err_text().toStdString();
}

// A decreasing correction in euro as this program writes it (each changed
// line as it was and as it is), by the second taxpayer of a triangular
// procedure, delivering a new car: elements no official sample carries.
QString written_correction(const QString &dir) {
    using namespace tarvalo::test;
    const CompanyConfig company = sample_company();
    Contractor buyer = domestic_contractor();
    // The buyer exists only in memory, so its id is set by hand, before the draft is built from
    // it.
    buyer.id = 7;
    ksef::InvoiceSources src;
    tarvalo::test::InvoiceDraft d = invoice_draft(InvoiceKind::CorrectionWithoutKsef, company, buyer, "KOR/1/2026");
    // Only the invoice is taken from the draft. The lines, the original's lines and the totals are
    // replaced below so that the amounts are easy to follow.
    src.invoice = d.invoice;
    src.invoice.currency = QStringLiteral("EUR");
    src.invoice.currency_rate = 4.5;
    src.invoice.is_triangular = true;
    src.invoice.is_new_transport_intra = true;
    src.invoice.new_vehicle_line = 1;
    src.invoice.new_vehicle_first_use = QDateTime(QDate(2026, 1, 15), QTime(0, 0));
    src.invoice.new_vehicle_kind = QStringLiteral("LAND");
    src.invoice.new_vehicle_usage = QStringLiteral("12 km");
    src.invoice.new_vehicle_number = QStringLiteral("WVWZZZ1KZ6W000001");
    src.parent_date_issue = QDateTime(QDate(2026, 1, 20), QTime(0, 0));
    // One car goes from 1,000 to 800 net. At 23 % that is 1,230 before and 984 after, so a reader
    // of the document should arrive at -200 net and -246 gross.
    src.parent_items = std::vector<InvoiceItem>{make_item(QStringLiteral("Samochód"), 1, 1000.0, 0.23)};
    src.parent_total_gross = 1230.0;
    src.items = {make_item(QStringLiteral("Samochód"), 1, 800.0, 0.23)};
    src.invoice.total_gross = 984.0;
    src.contractor = buyer;
    const QString xml = KsefXmlGenerator::generate_invoice_xml(src, company);
    // An empty text means no schema problems. Checking here keeps a badly written document apart
    // from a badly read one. EXPECT is used because ASSERT cannot appear in a function that
    // returns a value.
    EXPECT_EQ(tarvalo::test::fa3_schema_problems(xml).toStdString(), "");
    const QString path = dir + QStringLiteral("/korekta.xml");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml.toUtf8());
    return path;
}

TEST_F(KsefSyncTest, ReceivedDocumentsKeepRateMarginMarkersPeriodAndCorrectionRows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The written correction is made out to domestic_contractor(), so its spec carries buyer= to
    // have it listed for the company.
    start_with({sample(QStringLiteral("FA_3_Przykład_21.xml")), sample(QStringLiteral("Fa_3_Przykład_19.xml")),
                sample(QStringLiteral("FA_3_Przykład_1.xml")), sample(QStringLiteral("FA_3_Przykład_25.xml")),
                written_correction(dir.path()) + QStringLiteral(",buyer=") + kBuyerNip});
    const QStringList numbers = listed_numbers();
    ASSERT_EQ(numbers.size(), 5);
    ASSERT_EQ(run_ksef_sync(today(), {}, fast()).stored, 5);

    // Three lines in euro at the rates of their own days: one rate that gives their złoty total.
    const Invoice euro = by_ksef_number(numbers[0]);
    EXPECT_EQ(euro.currency, QStringLiteral("EUR"));
    // 4,060 + 5,000 + 4,500 = 13,560 euro. The single rate is 59,861.48 / 13,560, about 4.41456.
    // Rounded to four places (4.4146) it would give 59,861.98 and miss the tolerance of half a
    // grosz.
    EXPECT_NEAR(*euro.total_net, 13560.0, 1e-9);
    EXPECT_NEAR(*euro.total_net * euro.currency_rate.value_or(1.0),
                4060 * 4.4080 + 5000 * 4.5005 + 4500 * 4.3250, 0.005);  // 59,861.48 zł

    // Margin of a travel office: the procedure, and the bought-in service at no rate of its own.
    const Invoice margin = by_ksef_number(numbers[1]);
    EXPECT_EQ(margin.margin_procedure_type, QStringLiteral("TURYSTYKA"));
    const std::vector<InvoiceItem> margin_lines = items_of(margin.id);
    ASSERT_EQ(margin_lines.size(), 2u);
    EXPECT_DOUBLE_EQ(*margin_lines[0].vat_rate, 0.0);
    // Net and gross are the same 2,000, as no VAT is shown on this line. The second line is taxed
    // in the usual way at 23 %.
    EXPECT_DOUBLE_EQ(margin_lines[0].net_price, 2000.0);
    EXPECT_DOUBLE_EQ(margin_lines[0].gross_value, 2000.0);
    EXPECT_DOUBLE_EQ(*margin_lines[1].vat_rate, 0.23);

    EXPECT_TRUE(by_ksef_number(numbers[2]).is_fp);
    const Invoice periodic = by_ksef_number(numbers[3]);
    EXPECT_EQ(periodic.date_period_start.date(), QDate(2026, 1, 1));
    EXPECT_EQ(periodic.date_period_end.date(), QDate(2026, 2, 28));
    // The sale date of a periodic invoice comes out as the last day of its period.
    EXPECT_EQ(periodic.date_sale.date(), QDate(2026, 2, 28));

    // The correction: its rate, markers and vehicle, the line before counted off, the line after on.
    const Invoice correction = by_ksef_number(numbers[4]);
    EXPECT_EQ(correction.type, InvoiceType::KOREKTA);
    // value_or(0) makes a missing rate fail the check.
    EXPECT_DOUBLE_EQ(correction.currency_rate.value_or(0), 4.5);
    EXPECT_TRUE(correction.is_triangular);
    EXPECT_TRUE(correction.is_new_transport_intra);
    EXPECT_EQ(correction.new_vehicle_first_use.date(), QDate(2026, 1, 15));
    EXPECT_EQ(correction.new_vehicle_kind, QStringLiteral("LAND"));
    EXPECT_EQ(correction.new_vehicle_usage, QStringLiteral("12 km"));
    EXPECT_EQ(correction.new_vehicle_number, QStringLiteral("WVWZZZ1KZ6W000001"));
    EXPECT_EQ(correction.new_vehicle_line, 1);
    // The totals are the sums of the two rows below: -1,000 + 800 net and -1,230 + 984 gross.
    EXPECT_NEAR(*correction.total_net, -200.0, 1e-9);
    EXPECT_NEAR(*correction.total_gross, -246.0, 1e-9);
    const std::vector<InvoiceItem> rows = items_of(correction.id);
    ASSERT_EQ(rows.size(), 2u);
    // The row with the state before the change is stored with its quantity negated, so that simply
    // adding up the rows gives the difference.
    EXPECT_DOUBLE_EQ(*rows[0].quantity, -1.0);  // StanPrzed
    EXPECT_NEAR(rows[0].gross_value, -1230.0, 1e-9);
    EXPECT_DOUBLE_EQ(*rows[1].quantity, 1.0);
    EXPECT_NEAR(rows[1].gross_value, 984.0, 1e-9);
}

}  // namespace
