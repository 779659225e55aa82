// Recording a downloaded document: a typed-in purchase is linked only when
// number and supplier both match, a number alone never hides a document, and a
// correction finds its own supplier's invoice.
#include "database/database.h"
#include "database/snapshots.h"
#include "ksef/sync_import.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::ksef;

namespace {

// Puts the seller's NIP into both the NIP and the name, and extra at the end of Fa, where callers
// add RodzajFaktury and the reference to a corrected invoice. The three values go through one arg
// call, so a "%1" inside a value would not be replaced again. The buyer's NIP equals config_.nip,
// and 100 net plus 23 tax gives the gross of 123.
QByteArray received(const QString &seller_nip, const QString &number, const QString &extra = {}) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">"
                          "<Podmiot1><DaneIdentyfikacyjne><NIP>%1</NIP><Nazwa>Dostawca %1</Nazwa></DaneIdentyfikacyjne>"
                          "</Podmiot1><Podmiot2><DaneIdentyfikacyjne><NIP>7740001454</NIP><Nazwa>My</Nazwa>"
                          "</DaneIdentyfikacyjne></Podmiot2><Fa><P_1>2026-01-10</P_1><P_2>%2</P_2><P_15>123</P_15>"
                          "<P_13_1>100</P_13_1><P_14_1>23</P_14_1>%3</Fa></Faktura>")
        .arg(seller_nip, number, extra)
        .toUtf8();
}

// kA is the supplier of the typed-in purchase; kB is another supplier who happens to use the same
// invoice number.
const QString kA = QStringLiteral("9999999999");
const QString kB = QStringLiteral("5265877635");

// Each test starts with two invoices numbered 1/2026, neither with a KSeF number: the company's
// own sale and a typed-in purchase from kA. The number alone is therefore ambiguous from the
// start, and the row counts in the tests build on 2.
class SyncImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = test::fresh_database();
        Session s = get_db();
        config_.company_name = QStringLiteral("My");
        config_.nip = QStringLiteral("7740001454");
        s.insert(config_);
        own_sale_.number = QStringLiteral("1/2026");
        s.insert(own_sale_);
        typed_.category = InvoiceCategory::PURCHASE;
        typed_.number = QStringLiteral("1/2026");
        // The snapshot holds the NIP and no name, so a link to this row cannot rest on the
        // supplier's name.
        JsonObject seller;
        seller.set(QStringLiteral("nip"), kA);
        typed_.seller_snapshot = seller;
        s.insert(typed_);
        s.commit();
    }

    // Commits in the session that imported, because by_ksef and invoices open sessions of their
    // own and have to see the result.
    ImportOutcome import(const QByteArray &doc, const QString &ksef_number) {
        Session s = get_db();
        const ImportOutcome out = import_invoice(s, doc, ksef_number, {}, InvoiceCategory::PURCHASE, config_);
        s.commit();
        return out;
    }

    // A missing row comes back as a default Invoice, so a failed import shows up as failed
    // expectations and not as access to an empty optional.
    static Invoice by_ksef(const QString &n) {
        Session s = get_db();
        return s.first<Invoice>(QStringLiteral("ksef_number = ?"), {n}).value_or(Invoice{});
    }
    static qint64 invoices() {
        Session s = get_db();
        return s.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices")).toLongLong();
    }

    std::unique_ptr<test::TempDataDir> data_;
    CompanyConfig config_;
    Invoice own_sale_, typed_;
};

TEST_F(SyncImportTest, SameNumberFromAnotherSupplierIsANewPurchase) {
    const QString kb = QStringLiteral("5265877635-20260110-0100001AF629-AF");
    EXPECT_EQ(import(received(kB, QStringLiteral("1/2026")), kb), ImportOutcome::Created);
    // The two rows of SetUp plus the new purchase.
    EXPECT_EQ(invoices(), 3);
    const Invoice b = by_ksef(kb);
    EXPECT_EQ(b.category, InvoiceCategory::PURCHASE);
    EXPECT_NE(b.id, typed_.id);
    EXPECT_EQ(snapshot_text(b.seller_snapshot, QStringLiteral("nip")), kB);
    Session s = get_db();
    EXPECT_TRUE(s.get<Invoice>(own_sale_.id)->ksef_number.isEmpty());  // the company's own sale is never touched
    EXPECT_TRUE(s.get<Invoice>(typed_.id)->ksef_number.isEmpty());
}

TEST_F(SyncImportTest, TheSameSuppliersTypedInvoiceIsLinkedOnceThenDocumentsAreNew) {
    const QString first = QStringLiteral("9999999999-20260110-0100001AF629-11");
    const QString second = QStringLiteral("9999999999-20260111-0100001AF629-22");
    const QByteArray doc = received(kA, QStringLiteral("1/2026"));
    EXPECT_EQ(import(doc, first), ImportOutcome::Linked);
    // Number and NIP both equal those of the typed row, so that row takes the KSeF number and the
    // count stays at 2.
    EXPECT_EQ(invoices(), 2);
    const Invoice linked = by_ksef(first);
    EXPECT_EQ(linked.id, typed_.id);
    EXPECT_TRUE(linked.is_sent_to_ksef);
    // The document is kept as text; converted back to UTF-8 it must give the received bytes again.
    EXPECT_EQ(linked.ksef_xml.toUtf8(), doc);
    // Another document of that number (another KSeF number) is not hidden by it.
    EXPECT_EQ(import(received(kA, QStringLiteral("1/2026"), QStringLiteral("<RodzajFaktury>ZAL</RodzajFaktury>")), second),
              ImportOutcome::Created);
    EXPECT_EQ(by_ksef(second).type, InvoiceType::ZALICZKA);
    EXPECT_EQ(invoices(), 3);
}

TEST_F(SyncImportTest, CorrectionFindsItsOwnSuppliersInvoiceByNumber) {
    const QString kb = QStringLiteral("5265877635-20260110-0100001AF629-AF");
    import(received(kB, QStringLiteral("1/2026")), kb);
    // The correction names its parent by number alone. By now three rows carry 1/2026: the own
    // sale, kA's typed purchase and kB's import, so only the supplier's NIP singles out the right
    // one.
    const QString kor = QStringLiteral("5265877635-20260120-0100001AF629-BB");
    import(received(kB, QStringLiteral("K/1/2026"),
                    QStringLiteral("<RodzajFaktury>KOR</RodzajFaktury><DaneFaKorygowanej><DataWystFaKorygowanej>2026-01-10"
                                   "</DataWystFaKorygowanej><NrFaKorygowanej>1/2026</NrFaKorygowanej></DaneFaKorygowanej>")),
           kor);
    const Invoice correction = by_ksef(kor);
    EXPECT_EQ(correction.type, InvoiceType::KOREKTA);
    EXPECT_EQ(correction.parent_id, by_ksef(kb).id);
    EXPECT_DOUBLE_EQ(*correction.total_gross, 246.0);  // the parent's 123 and the document's 123
    EXPECT_EQ(correction.related_invoice_number, QStringLiteral("1/2026"));
}

}  // namespace
