// Sending invoices to ksef-sim with the real client: KSeF number and UPO,
// duplicates, processing errors, the processing time-out and a dropped status request.
#include "integration/ksef_sim_fixture.h"
#include "ksef/fa3_validator.h"
#include "net/http_client.h"

#include <QJsonDocument>

#include <QRegularExpression>

using namespace tarvalo;
using namespace tarvalo::ksef;
using tarvalo::test::KsefSimTest;
using tarvalo::test::kSimNip;
using tarvalo::test::kSimToken;

namespace {

const QRegularExpression kKsefNumber(QStringLiteral(R"(^5265877635-\d{8}-[0-9A-F]{12}-[0-9A-F]{2}$)"));

// A UPO of the test environment names the receiver with a suffix the schema's
// fixed value does not allow; apart from that it must be valid.
XmlValidationResult validate_test_upo(QByteArray upo) {
    upo.replace(QStringLiteral("Ministerstwo Finansów - środowisko testowe (TE)").toUtf8(),
                QStringLiteral("Ministerstwo Finansów").toUtf8());
    return validate_xml_against(upo, kUpoV43Schema);
}

class KsefClientSendTest : public KsefSimTest {
protected:
    std::unique_ptr<KsefClient> logged_in(KsefClientOptions o = fast()) {
        auto client = std::make_unique<KsefClient>(config_, QString(), o);
        client->authenticate(kSimNip);
        return client;
    }
};

TEST_F(KsefClientSendTest, SendGivesNumberUpoLinkAndReferencesForLater) {
    start_sim({QStringLiteral("--status-delay"), QStringLiteral("2")});
    auto client = logged_in();
    const QByteArray doc = invoice_document(QStringLiteral("FV/1/2026"));
    const SendResult r = client->send_invoice(doc);
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_TRUE(kKsefNumber.match(r.ksef_number).hasMatch()) << r.ksef_number.toStdString();
    EXPECT_FALSE(r.is_duplicate);
    EXPECT_FALSE(r.timestamp.isEmpty());
    EXPECT_EQ(r.session_reference, client->session_reference_number());
    EXPECT_FALSE(r.invoice_reference.isEmpty());
    ASSERT_FALSE(r.upo_url.isEmpty());

    // The link is fetched as it is, without the KSeF headers.
    net::HttpRequest plain;
    plain.url = QUrl(r.upo_url);
    const net::HttpResponse upo = net::send(plain);
    EXPECT_EQ(upo.status, 200);
    EXPECT_TRUE(upo.body.contains("http://upo.schematy.mf.gov.pl/KSeF/v4-3"));
    EXPECT_TRUE(upo.body.contains(r.ksef_number.toUtf8()));

    // Later, from what the invoice keeps: the status and a fresh link, and the document.
    Invoice inv;
    inv.ksef_number = r.ksef_number;
    inv.ksef_session_reference = r.session_reference;
    inv.ksef_invoice_reference = r.invoice_reference;
    const QJsonObject status = client->get_upo(inv);
    EXPECT_EQ(status.value("processingCode").toInt(), 200);
    EXPECT_EQ(status.value("referenceNumber").toString(), r.ksef_number);
    EXPECT_FALSE(status.value("upoUrl").toString().isEmpty());
    const QByteArray by_reference = client->get_upo_xml(r.session_reference, r.invoice_reference);
    EXPECT_TRUE(by_reference.contains(r.ksef_number.toUtf8()));
    const QByteArray by_number = client->get_upo_xml(r.session_reference, {}, r.ksef_number);
    EXPECT_TRUE(by_number.contains(r.ksef_number.toUtf8()));

    // The stored document is exactly what was sent.
    EXPECT_EQ(client->get_invoice_xml(r.ksef_number), doc);
    expect_log_masked({kSimToken, client->session_token()});
}

TEST_F(KsefClientSendTest, SecondCopyIsRecognisedAsDuplicateWithTheOriginalNumberAndUpo) {
    // One entry a page: the original is found only by following the continuation token.
    start_sim({QStringLiteral("--session-page-limit"), QStringLiteral("1")});
    const QByteArray doc = invoice_document(QStringLiteral("FV/2/2026"));
    auto first = logged_in();
    ASSERT_TRUE(first->send_invoice(invoice_document(QStringLiteral("FV/2a/2026"))).success);
    const SendResult original = first->send_invoice(doc);
    ASSERT_TRUE(original.success) << original.error.toStdString();

    auto second = logged_in();  // another session, as a repeated send from the list would be
    const SendResult again = second->send_invoice(doc);
    ASSERT_TRUE(again.success) << again.error.toStdString();
    EXPECT_TRUE(again.is_duplicate);
    EXPECT_EQ(again.ksef_number, original.ksef_number);
    EXPECT_EQ(again.session_reference, original.session_reference);
    EXPECT_EQ(again.invoice_reference, original.invoice_reference);
    const QString log = log_of_this_test();
    EXPECT_TRUE(log.contains(QStringLiteral("KSeF: Wykryto duplikat faktury. Próba odzyskania numeru KSeF.")));
    EXPECT_FALSE(log.contains(QStringLiteral("Nie udało się odzyskać UPO dla duplikatu")));

    // The recovered link downloads the original's UPO, valid against the official schema.
    ASSERT_FALSE(again.upo_url.isEmpty());
    net::HttpRequest plain;
    plain.url = QUrl(again.upo_url);
    const net::HttpResponse upo = net::send(plain);
    ASSERT_EQ(upo.status, 200);
    const XmlValidationResult valid = validate_test_upo(upo.body);
    EXPECT_TRUE(valid.valid) << valid.message().toStdString();
    EXPECT_TRUE(upo.body.contains("<NumerKSeFDokumentu>" + again.ksef_number.toUtf8() + "</NumerKSeFDokumentu>"));

    // Later the duplicate's UPO is asked for like any other: by its references, or
    // by number alone (the session's list, page by page).
    Invoice inv;
    inv.ksef_number = again.ksef_number;
    inv.ksef_session_reference = again.session_reference;
    inv.ksef_invoice_reference = again.invoice_reference;
    for (const bool with_reference : {true, false}) {
        SCOPED_TRACE(with_reference ? "by invoice reference" : "by KSeF number");
        if (!with_reference) inv.ksef_invoice_reference.clear();
        const QJsonObject status = second->get_upo(inv);
        EXPECT_EQ(status.value("processingCode").toInt(), 200) << QJsonDocument(status).toJson().toStdString();
        EXPECT_EQ(status.value("referenceNumber").toString(), again.ksef_number);
        EXPECT_FALSE(status.value("upoUrl").toString().isEmpty());
    }
    const QByteArray xml = second->get_upo_xml(again.session_reference, again.invoice_reference);
    EXPECT_TRUE(validate_test_upo(xml).valid);
    expect_log_masked({kSimToken, first->session_token(), second->session_token()});
}

TEST_F(KsefClientSendTest, DocumentRefusedByProcessingIsAFailureWithoutNumber) {
    start_sim();
    auto client = logged_in();
    QByteArray doc = invoice_document(QStringLiteral("FV/3/2026"));
    doc.replace("<P_1>2025-10-31</P_1>", "<P_1>nie-data</P_1>");  // breaks the schema
    const SendResult r = client->send_invoice(doc);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.ksef_number.isEmpty());
    EXPECT_EQ(r.error, QStringLiteral("Błąd przetwarzania faktury (Sesja: %1). Sprawdź logi.").arg(client->session_reference_number()));
    EXPECT_TRUE(log_of_this_test().contains(QStringLiteral("KSeF Processing Error: ")));
}

TEST_F(KsefClientSendTest, ProcessingThatNeverEndsTimesOut) {
    start_sim({QStringLiteral("--fault"), QStringLiteral("stall-status")});
    KsefClientOptions o = fast();
    o.processing_timeout_ms = 600;  // stands for the service's 60 seconds
    auto client = logged_in(o);
    const SendResult r = client->send_invoice(invoice_document(QStringLiteral("FV/4/2026")));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, QStringLiteral("Błąd przetwarzania faktury (Sesja: %1). Sprawdź logi.").arg(client->session_reference_number()));
    EXPECT_TRUE(log_of_this_test().contains(QStringLiteral("Timeout oczekiwania na numer KSeF.")));
}

TEST_F(KsefClientSendTest, DroppedOrFailedStatusRequestsAreWaitedOut) {
    start_sim({QStringLiteral("--status-delay"), QStringLiteral("1"), QStringLiteral("--fault"),
               QStringLiteral("drop,path=/sessions/,method=GET,count=4"), QStringLiteral("--fault"),
               QStringLiteral("5xx,path=/sessions/,method=GET")});
    auto client = logged_in();
    const SendResult r = client->send_invoice(invoice_document(QStringLiteral("FV/5/2026")));
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_TRUE(kKsefNumber.match(r.ksef_number).hasMatch());
    const QString log = log_of_this_test();
    // Each failed status read is tried again before the poll goes on.
    EXPECT_GE(log.count(QStringLiteral("KSeF: chwilowy błąd")), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("chwilowy błąd (HTTP 503)")));
}

TEST_F(KsefClientSendTest, SendWithoutLoginAsksNothing) {
    start_sim();
    KsefClient client(config_, {}, fast());
    const SendResult r = client.send_invoice(invoice_document(QStringLiteral("FV/6/2026")));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, QStringLiteral("Brak tokenu autoryzacyjnego (niezalogowany)."));
    EXPECT_FALSE(log_of_this_test().contains(QStringLiteral("/sessions/online")));
}

}  // namespace
