// tarvalo-cli invoice save / show / list, run as a program against a fixture database.
#include "database/database.h"
#include "database/relations.h"
#include "ksef/xml_generator.h"
#include "logic/invoice_list.h"
#include "support/fa3_check.h"
#include "support/fixtures.h"
#include "support/invoice_fixtures.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
// A line of that net amount at 23 %.
test::NewItem net(double amount) { return test::NewItem{amount, 1.0, 0.23, std::nullopt, std::nullopt}; }

// Every test drives the real program: save() writes a JSON draft and runs the command, json_of()
// reads its answer. Sessions opened in the tests are for preparing rows and for checking what the
// program stored.
class InvoiceCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_database();
        Session s = get_db();
        company_ = insert_company(s);
        buyer_ = insert_contractor(s, domestic_contractor());
        // The program runs as its own process and sees only committed rows.
        s.commit();
    }

    ProcessResult save(const QByteArray &json) {
        const QString path = dir_->file(QStringLiteral("faktura.json"));
        QFile f(path);
        // All saves of a test reuse one file name. Truncating keeps the tail of a longer earlier
        // draft from trailing after a shorter one.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(json);
        // Flushes the buffered bytes; without it the program could read an incomplete file.
        f.close();
        return run_cli(dir_->db_path(), {"invoice", "save", "--json", path});
    }

    QJsonDocument json_of(const ProcessResult &r) {
        QJsonParseError e;
        // Parses the raw bytes of standard output, so anything printed beside the JSON is reported
        // as a parse error. The document is then null and its object empty, so later checks fail
        // on absent values.
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << r.out_text().toStdString();
        return doc;
    }

    std::unique_ptr<TempDataDir> dir_;
    CompanyConfig company_;
    Contractor buyer_;
};

}  // namespace

TEST_F(InvoiceCliTest, SavedInvoiceShowsAsStoredAndItsDocumentValidates) {
    // Mixes the accepted forms: quantity as text with a comma or as a number, rate by name or by
    // value. Net is 2.5 x 10 + 20 = 45.00, VAT 5.75 + 1.00, gross 51.75, which the payments of
    // 30.00 and 21.75 cover exactly.
    const QByteArray draft = QStringLiteral(R"({
        "date_issue": "2026-03-05", "place_of_issue": "Kraków", "contractor_id": %1,
        "items": [{"name": "Usługa", "quantity": "2,5", "price": "10", "vat_rate_name": "23%", "gtu": "GTU_12"},
                  {"name": "Książka", "quantity": 1, "price": 20, "vat_rate": 0.05}],
        "payments": [{"method": "Przelew", "amount": "30.00", "date": "2026-03-19"},
                     {"method": "Gotówka", "amount": "21.75", "date": "2026-03-05"}],
        "order": {"number": "Z/7", "date": "2026-03-01"},
        "notes": "Dziękujemy"})")
                                  .arg(buyer_.id)
                                  .toUtf8();
    ProcessResult r = save(draft);
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const QJsonObject saved = json_of(r).object();
    EXPECT_EQ(saved.value("number").toString(), QStringLiteral("1/2026"));
    const qint64 id = saved.value("id").toInteger();

    r = run_cli(dir_->db_path(), {"invoice", "show", QString::number(id)});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const QJsonObject shown = json_of(r).object();
    EXPECT_EQ(shown.value("number").toString(), QStringLiteral("1/2026"));
    // Two different methods make the invoice's own method the mixed label; the methods themselves
    // are in the breakdowns.
    EXPECT_EQ(shown.value("payment_method").toString(), kMixedPaymentLabel);
    EXPECT_DOUBLE_EQ(shown.value("total_net").toDouble(), 45.0);
    EXPECT_DOUBLE_EQ(shown.value("total_gross").toDouble(), 51.75);
    // The cash part counts as paid; the transfer of 30.00, dated two weeks later, is still open,
    // so the invoice is not paid.
    EXPECT_DOUBLE_EQ(shown.value("paid_amount").toDouble(), 21.75);
    // The default of true makes an absent or non-boolean field fail instead of passing as false.
    EXPECT_EQ(shown.value("is_paid").toBool(true), false);
    EXPECT_EQ(shown.value("transaction_order_number").toString(), QStringLiteral("Z/7"));
    // The draft gave only the buyer's id and nothing about the seller; the names come from the
    // database rows made in SetUp().
    EXPECT_EQ(shown.value("buyer_snapshot").toObject().value("name").toString(), buyer_.name);
    EXPECT_EQ(shown.value("seller_snapshot").toObject().value("company_name").toString(), company_.company_name);
    const QJsonArray items = shown.value("items").toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject().value("gtu").toString(), QStringLiteral("GTU_12"));
    EXPECT_DOUBLE_EQ(items[0].toObject().value("quantity").toDouble(), 2.5);
    // This line was given only 0.05, so its rate name was derived from the value.
    EXPECT_EQ(items[1].toObject().value("vat_rate_name").toString(), QStringLiteral("5%"));
    const QJsonArray parts = shown.value("payment_breakdowns").toArray();
    ASSERT_EQ(parts.size(), 2);
    // Payments keep the order of the draft, so cash is second.
    EXPECT_EQ(parts[1].toObject().value("payment_method").toString(), QStringLiteral("Gotówka"));

    // What the command stored is a document KSeF accepts.
    {
        Session s = get_db();
        const QString xml = ksef::KsefXmlGenerator::generate_invoice_xml(s, *s.get<Invoice>(id), s.first<CompanyConfig>());
        EXPECT_EQ(fa3_schema_problems(xml), QString());
    }

    // Edited like the editor does: another day of the month keeps the number, another month renumbers.
    const struct { const char *date; const char *number; } moves[] = {{"2026-03-20", "1/2026"}, {"2026-04-02", "2/2026"}};
    // Each edit sends just the mode, the id and a new date; everything left out has to stay as
    // stored. The moves build on each other: the April one starts from the invoice already moved
    // within March.
    for (const auto &m : moves) {
        r = save(QStringLiteral(R"({"mode": "edit", "invoice_id": %1, "date_issue": "%2"})").arg(id).arg(QLatin1String(m.date)).toUtf8());
        ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        EXPECT_EQ(json_of(r).object().value("number").toString(), QLatin1String(m.number));
    }
    Session s = get_db();
    const Invoice moved = *s.get<Invoice>(id);
    // The number 1 was the invoice's own before the move, and the next one in the year's sequence
    // is 2.
    EXPECT_EQ(moved.sequence_number, 2);
    // The edits named no items or payments, so finding two of each shows they were neither dropped
    // nor doubled.
    EXPECT_EQ(items_of(s, id).size(), 2u);
    EXPECT_EQ(payment_breakdowns_of(s, id).size(), 2u);
}

TEST_F(InvoiceCliTest, TriangularSaleOfANewVesselIsStoredAndWritten) {
    // The draft has no payments, which is accepted; the sum is checked against the gross only when
    // payments are given. The item leaves out its quantity as well.
    const QByteArray draft = QStringLiteral(R"({
        "date_issue": "2026-03-05", "contractor_id": %1, "triangular": true,
        "items": [{"name": "Jacht", "price": "50000", "vat_rate": 0.23}],
        "new_vehicle": {"line": 1, "first_use": "2026-02-01", "kind": "water", "usage": "40", "number": "PL-ABC"}})")
                                  .arg(buyer_.id)
                                  .toUtf8();
    const ProcessResult r = save(draft);
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    Session s = get_db();
    const Invoice inv = *s.get<Invoice>(json_of(r).object().value("id").toInteger());
    EXPECT_TRUE(inv.is_triangular);
    EXPECT_TRUE(inv.is_new_transport_intra);
    // The draft says "water" in lower case, and the stored kind is upper case.
    EXPECT_EQ(inv.new_vehicle_kind, QStringLiteral("WATER"));
    EXPECT_EQ(inv.new_vehicle_usage, QStringLiteral("40"));
    const QString xml = ksef::KsefXmlGenerator::generate_invoice_xml(s, inv, s.first<CompanyConfig>());
    EXPECT_EQ(fa3_schema_problems(xml), QString());
    // For a vessel the usage goes to P_22C and the number to P_22C1. P_23 is the mark of the
    // triangular sale.
    EXPECT_TRUE(xml.contains(QStringLiteral("<P_22C>40</P_22C>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<P_22C1>PL-ABC</P_22C1>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<P_23>1</P_23>")));
}

TEST_F(InvoiceCliTest, RefusalsExitWithTheEditorsTextAndStoreNothing) {
    struct Case {
        const char *what;
        QByteArray json;
        const char *phrase;
    };
    // Several cases break more than one rule, so the phrases also fix the order of the checks. The
    // drafts with wrong payments, an unknown rate or an incomplete vehicle name no buyer either,
    // yet they must report their own problem and not "Brak nabywcy". In the first case 100 net
    // gives 123.00 gross against a payment of 1.00.
    const QList<Case> cases = {
        {"payments off", R"({"items": [{"name": "A", "price": "100"}], "payments": [{"method": "Przelew", "amount": "1"}]})",
         "Błąd kwoty: Suma płatności (1.00) nie zgadza się z wartością brutto faktury (123.00)."},
        {"purchase without number", R"({"category": "purchase", "items": [{"name": "A", "price": "1"}]})", "Brak Numeru"},
        {"unknown rate", R"({"items": [{"name": "A", "price": "1", "vat_rate_name": "99%"}]})",
         "Pozycja 1: nieznana stawka VAT \"99%\"."},
        {"missing source", R"({"mode": "correction", "source_id": 77})", "Nie znaleziono faktury o identyfikatorze 77."},
        {"sale without a buyer", R"({"items": [{"name": "A", "price": "1"}]})",
         "Brak nabywcy: Faktura sprzedaży musi mieć nabywcę."},
        {"negative quantity", R"({"contractor_id": 1, "items": [{"name": "A", "quantity": "-2", "price": "1"}]})",
         "Pozycja 1 (\"A\") ma ujemną ilość -2."},
        {"not an object", "[1, 2]", "nie zawiera obiektu JSON"},
        {"vehicle kind", R"({"items": [{"name": "A", "price": "1"}], "new_vehicle": {"kind": "CAR"}})",
         "Pole \"kind\" musi być: LAND, WATER albo AIR."},
        {"vehicle without usage",
         R"({"items": [{"name": "A", "price": "1"}], "new_vehicle": {"first_use": "2026-01-15"}})",
         "Nowy środek transportu: Podaj przebieg pojazdu."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult r = save(c.json);
        EXPECT_EQ(r.exit_code, 1);
        // Each phrase is only part of the message, so text around it may change without breaking
        // the case.
        EXPECT_TRUE(r.err_text().contains(QString::fromUtf8(c.phrase))) << r.err_text().toStdString();
    }
    Session s = get_db();
    // Counted once after all the cases: a refusal that still left a row behind shows up here,
    // whichever case it was.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM invoices")).toInt(), 0);
}

TEST_F(InvoiceCliTest, InputBeyondTheSchemasBoundsOrARateNotItsOwnValueIsRefused) {
    // The extra text lands after the items array but inside the object, so it has to begin with a
    // comma. Passing item and extra to one arg() call replaces both markers at once, so a percent
    // sign inside the item, as in "23%", is not taken for a marker.
    const auto sale = [&](const QString &item, const QString &extra = {}) {
        return QStringLiteral(R"({"contractor_id": %1, "items": [%2]%3})").arg(buyer_.id).arg(item, extra).toUtf8();
    };
    const QString long_name = QString(513, QLatin1Char('x'));
    struct Case {
        const char *what;
        QByteArray json;
        const char *phrase;  // empty: saved
    };
    // Each length case is one character past its bound: 513, 257, 3501. The last case sits exactly
    // on the bounds of name and notes, so a limit that is off by one fails on one side or the
    // other. A rate is a fraction, so -5 and 1.5 are outside its range, and 0.5 contradicts the
    // name 23%.
    const QList<Case> cases = {
        {"negative fraction", sale(R"({"name": "A", "price": "1", "vat_rate": -5})"), "nie jest stawką"},
        {"fraction over one", sale(R"({"name": "A", "price": "1", "vat_rate": 1.5})"), "nie jest stawką"},
        {"23% taxed at 50%", sale(R"({"name": "A", "price": "1", "vat_rate_name": "23%", "vat_rate": 0.5})"),
         "stawka „23%” to 23%, a podano 50%"},
        {"line name past 512", sale(QStringLiteral(R"({"name": "%1", "price": "1"})").arg(long_name)),
         "Pozycja 1: nazwa ma 513 znaków, a może mieć najwyżej 512"},
        {"unit past 256", sale(QStringLiteral(R"({"name": "A", "unit": "%1", "price": "1"})").arg(QString(257, 'u'))),
         "jednostka ma 257 znaków"},
        {"notes past 3500", sale(R"({"name": "A", "price": "1"})", QStringLiteral(R"(, "notes": "%1")").arg(QString(3501, 'n'))),
         "Uwagi ma 3501 znaków, a może mieć najwyżej 3500"},
        {"number past 256", sale(R"({"name": "A", "price": "1"})", QStringLiteral(R"(, "number": "%1")").arg(QString(257, '7'))),
         "Numer faktury ma 257 znaków"},
        // At the bounds and at the rate's own value a sale is saved.
        {"at the bounds", sale(QStringLiteral(R"({"name": "%1", "price": "1", "vat_rate_name": "8%", "vat_rate": 0.08})")
                                   .arg(QString(512, 'x')),
                               QStringLiteral(R"(, "notes": "%1")").arg(QString(3500, 'n'))),
         ""},
    };
    // Counts what the program reported as saved, to be held against the rows at the end.
    int saved = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult r = save(c.json);
        if (!*c.phrase) {
            EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
            saved += r.exit_code == 0;
            continue;
        }
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err_text().contains(QString::fromUtf8(c.phrase))) << r.err_text().toStdString();
    }
    // A device that never ends and a file past the input bound are refused before reading on.
    ProcessResult r = run_cli(dir_->db_path(), {"invoice", "save", "--json", "/dev/zero"});
    // The device yields zeros without end, so reading it whole would never finish; the refusal has
    // to come from the kind of file.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("to nie jest zwykły plik"))) << r.err_text().toStdString();
    const QString big = dir_->file(QStringLiteral("duza.json"));
    {
        // The inner block closes the file before the program opens it, so all of its bytes are on
        // disk.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 5 << 20 is 5,242,880 characters of notes. They also exceed the 3500 allowed, but the
        // message must be about the file's size, which shows that the size is checked before the
        // content.
        f.write(sale(R"({"name": "A", "price": "1"})", QStringLiteral(R"(, "notes": "%1")").arg(QString(5 << 20, 'n'))));
    }
    r = run_cli(dir_->db_path(), {"invoice", "save", "--json", big});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("jest za duży"))) << r.err_text().toStdString();
    Session s = get_db();
    // The first check compares the rows with the reported successes, the second fixes that number
    // at one. Together they show that no refused draft was stored.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM invoices")).toInt(), saved);
    EXPECT_EQ(saved, 1);
}

TEST_F(InvoiceCliTest, ListShowsThePeriodsInvoicesWithoutTaxAndSettlementEntries) {
    {
        Session s = get_db();
        NewInvoice f;
        // The last millisecond of the period. An end date taken as midnight would lose this
        // invoice.
        f.date_issue = QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59, 999));
        add_invoice(s, f, {net(100.0)}, QStringLiteral("OSTATNI"));
        // The first instant after the period, which must stay out. With the one before, it pins
        // the upper bound to the millisecond.
        f.date_issue = QDateTime(QDate(2026, 4, 1), QTime(0, 0));
        add_invoice(s, f, {net(100.0)}, QStringLiteral("KWIECIEŃ"));
        f.date_issue = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
        add_invoice(s, f, {net(10.0)}, QStringLiteral("PIERWSZY"));
        // Tax and settlement entries in both categories, four in all. They keep the date of 1
        // March from above, so only their type can exclude them from the list.
        for (InvoiceType t : {InvoiceType::PODATEK, InvoiceType::INNE}) {
            for (InvoiceCategory c : {InvoiceCategory::SALES, InvoiceCategory::PURCHASE}) {
                f.type = t;
                f.category = c;
                add_invoice(s, f, {net(5.0)});
            }
        }
        // The same object is reused and fields carry over, so the type must be set back or this
        // purchase would be left out like the entries before it.
        f.type = InvoiceType::VAT;
        f.category = InvoiceCategory::PURCHASE;
        add_invoice(s, f, {net(7.0)}, QStringLiteral("FZ/1"));
        s.commit();
    }
    auto numbers = [&](const QString &category) {
        const ProcessResult r = run_cli(dir_->db_path(), {"invoice", "list", "--from", "2026-03-01", "--to", "2026-03-31",
                                                          "--category", category});
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        QStringList out;
        for (const QJsonValue &v : json_of(r).array()) out << v.toObject().value("number").toString();
        return out;
    };
    // The invoice added later comes first: PIERWSZY has the earlier date but was inserted after
    // OSTATNI. The order here is therefore not that of insertion.
    EXPECT_EQ(numbers(QStringLiteral("sales")), (QStringList{QStringLiteral("PIERWSZY"), QStringLiteral("OSTATNI")}));
    EXPECT_EQ(numbers(QStringLiteral("purchase")), QStringList{QStringLiteral("FZ/1")});

    // A range of one day covers the whole day, up to the invoice at 23:59:59.999. Without
    // --category the sale is still listed.
    const ProcessResult r = run_cli(dir_->db_path(), {"invoice", "list", "--from", "2026-03-31", "--to", "2026-03-31"});
    const QJsonObject row = json_of(r).array().at(0).toObject();
    EXPECT_EQ(row.value("type").toString(), QStringLiteral("Sprzedaż"));
    // The list gives amounts as text with two decimals, unlike "show", which gives numbers.
    EXPECT_EQ(row.value("net").toString(), QStringLiteral("100.00"));
    EXPECT_EQ(row.value("gross").toString(), QStringLiteral("123.00"));
    // The invoice was added without a buyer, and the list puts a word in place of the name.
    EXPECT_EQ(row.value("counterparty").toString(), QStringLiteral("Brak"));
    EXPECT_EQ(row.value("ksef_status").toString(), QStringLiteral("Nie wysłano"));
    EXPECT_EQ(row.value("date").toString(), QStringLiteral("2026-03-31"));
}

TEST_F(InvoiceCliTest, ATypedNumberAheadOfTheSequenceIsAskedAboutAndKeptAsAnException) {
    // Nothing is stored yet, so the next number is 1/2026 and the typed 50/2026 is far ahead of
    // it.
    const QByteArray typed = QStringLiteral(R"({"date_issue": "2026-03-05", "contractor_id": %1, "number": "50/2026",
        "items": [{"name": "A", "price": "100"}]%2})")
                                 .arg(buyer_.id)
                                 .arg(QString())
                                 .toUtf8();
    ProcessResult r = save(typed);
    // Being asked means a refusal: the program exits with 1 and names the key that confirms the
    // number.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Numer poza kolejnością: Numer 50/2026 wyprzedza numerację: kolejny "
                                                     "wolny numer to 1/2026")))
        << r.err_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Aby potwierdzić, dodaj do pliku \"confirm_number\": true.")));
    // Works on a copy, because replace() changes the array in place. The pattern is the end of the
    // items together with the end of the object, so the new key lands beside "items" and not
    // within it.
    r = save(QByteArray(typed).replace("}]}", "}], \"confirm_number\": true}"));
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    EXPECT_EQ(json_of(r).object().value("number").toString(), QStringLiteral("50/2026"));
    r = save(QStringLiteral(R"({"date_issue": "2026-03-06", "contractor_id": %1, "items": [{"name": "A", "price": "100"}]})")
                 .arg(buyer_.id)
                 .toUtf8());
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    // The confirmed 50/2026 does not move the sequence; the next automatic number is 1/2026, not
    // 51/2026.
    EXPECT_EQ(json_of(r).object().value("number").toString(), QStringLiteral("1/2026"));
}

TEST_F(InvoiceCliTest, ACorrectionKeepsTheSaleDateAndNamesTheLastCorrectionOfAChain) {
    // The sale date differs from the issue date on purpose, so the check on the correction can
    // tell which of the two it took over.
    ProcessResult r = save(QStringLiteral(R"({"date_issue": "2026-03-05", "date_sale": "2026-03-01", "contractor_id": %1,
        "items": [{"name": "A", "price": "500"}]})")
                               .arg(buyer_.id)
                               .toUtf8());
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const qint64 original = json_of(r).object().value("id").toInteger();
    // Quantity 0 states that nothing of the sale remains. Buyer and sale date are left out and
    // have to come from the corrected invoice.
    const QByteArray correction = QStringLiteral(R"({"mode": "correction", "source_id": %1, "date_issue": "2026-03-10",
        "correction_reason": "Zwrot", "items": [{"name": "A", "quantity": "0", "price": "500"}]})")
                                      .arg(original)
                                      .toUtf8();
    r = save(correction);
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const qint64 first = json_of(r).object().value("id").toInteger();
    {
        Session s = get_db();
        const Invoice kor = *s.get<Invoice>(first);
        EXPECT_EQ(kor.date_issue.date(), QDate(2026, 3, 10));
        EXPECT_EQ(kor.date_sale.date(), QDate(2026, 3, 1));  // the corrected sale's date
    }
    // Correcting the corrected invoice again is refused with the number of the correction to correct.
    r = save(correction);
    // The source already has a correction. The message gives the number and the id of the last
    // one, which is what "source_id" should name to continue the chain.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("ostatnia w łańcuchu to nr KOR/1/2026 (\"source_id\": %1)").arg(first)))
        << r.err_text().toStdString();
    Session s = get_db();
    // The original and its first correction; the refused second attempt added no row.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM invoices")).toInt(), 2);

    // The lists show the correction's change, so the column adds up to what is owed.
    r = run_cli(dir_->db_path(), {"invoice", "list", "--from", "2026-03-01", "--to", "2026-03-31"});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    QStringList rows;
    for (const QJsonValue &v : json_of(r).array()) {
        const QJsonObject o = v.toObject();
        rows << o.value("number").toString() + QLatin1Char(' ') + o.value("net").toString() + QLatin1Char(' ') +
                    o.value("gross").toString();
    }
    // The correction's new state is 0.00, so its row shows the change from 500.00 net and 615.00
    // gross, and the column sums to zero. The correction, saved later, is listed first.
    EXPECT_EQ(rows, (QStringList{"KOR/1/2026 -500.00 -615.00", "1/2026 500.00 615.00"}));
    QStringList shown;
    // Loads the list directly, without the program, so both ways to the list must agree on order
    // and gross.
    for (const ShownInvoice &row : load_shown_invoice_list(s, InvoiceCategory::SALES, QDate(2026, 3, 1), QDate(2026, 3, 31)))
        shown << QStringLiteral("%1 %2").arg(row.invoice.number).arg(row.amounts.gross, 0, 'f', 2);
    EXPECT_EQ(shown, (QStringList{"KOR/1/2026 -615.00", "1/2026 615.00"}));
}
