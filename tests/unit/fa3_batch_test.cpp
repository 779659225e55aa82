// FA(3) documents of many stored invoices read together: each is the document
// its invoice gets alone, and the set-based reading finds the same rows as the
// per-invoice relations.
#include "database/database.h"
#include "database/relations.h"
#include "ksef/xml_generator.h"
#include "support/fa3_check.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
// Keeps the order of the rows, so comparing two results checks the order as well as the selection.
template <class R> std::vector<qint64> ids_of(const std::vector<R> &rows) {
    std::vector<qint64> out;
    for (const R &r : rows) out.push_back(r.id);
    return out;
}

// Builds from sources already read, without a session, unlike the overload used for comparison in
// the test.
QByteArray document(const ksef::InvoiceSources &src, const std::optional<CompanyConfig> &company) {
    return ksef::KsefXmlGenerator::generate_invoice_xml(src, company).toUtf8();
}
}  // namespace

TEST(Fa3Batch, EveryInvoiceGetsTheDocumentItGetsAlone) {
    auto dir = fresh_database();
    Session s = get_db();
    const FixtureSet set = insert_fixture_set(s);
    const std::optional<CompanyConfig> company = s.first<CompanyConfig>();

    // Every stored invoice (corrections and the invoices they correct, with
    // shared contractors), newest first, one of them twice and a correction
    // without its parent in the batch.
    std::vector<Invoice> batch = s.select<Invoice>({}, {}, QStringLiteral("id DESC"));
    // Same as at least as many rows as fixtures.
    ASSERT_GT(batch.size(), set.invoices.size() - 1);
    batch.push_back(batch.front());
    const Invoice lone_correction = *s.get<Invoice>(set.invoices.at(InvoiceKind::CorrectionWithKsef).id);
    // The parent is not in this batch, so its date, items and total have to be fetched from the
    // database.
    const std::vector<ksef::InvoiceSources> lone = ksef::load_invoice_sources(s, std::vector<Invoice>{lone_correction});

    const std::vector<ksef::InvoiceSources> sources = ksef::load_invoice_sources(s, batch);
    // One result per position, not per distinct id, so the repeated invoice must come back twice.
    ASSERT_EQ(sources.size(), batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
        const ksef::InvoiceSources &src = sources[i];
        const Invoice &inv = batch[i];
        SCOPED_TRACE(inv.number.toStdString());
        // The rest of the pass compares src with rows read for inv and means nothing if they are
        // different invoices.
        ASSERT_EQ(src.invoice.id, inv.id);
        EXPECT_EQ(ids_of(src.items), ids_of(items_of(s, inv.id)));
        EXPECT_EQ(ids_of(src.payment_breakdowns), ids_of(payment_breakdowns_of(s, inv.id)));
        // 0 stands for no contractor on both sides.
        EXPECT_EQ(src.contractor ? src.contractor->id : 0, contractor_of(s, inv) ? contractor_of(s, inv)->id : 0);
        const std::optional<Invoice> parent = parent_of(s, inv);
        // Without a parent the date must be a null QDateTime.
        EXPECT_EQ(src.parent_date_issue, parent ? parent->date_issue : QDateTime());
        // Parent items belong to corrections with a parent. Elsewhere the optional must be unset,
        // which is not the same as an empty list.
        if (inv.type == InvoiceType::KOREKTA && parent) {
            ASSERT_TRUE(src.parent_items.has_value());
            EXPECT_EQ(ids_of(*src.parent_items), ids_of(items_of(s, parent->id)));
            EXPECT_EQ(src.parent_total_gross, parent->total_gross.value_or(0.0));
        } else {
            EXPECT_FALSE(src.parent_items.has_value());
        }

        const QByteArray xml = document(src, company);
        EXPECT_EQ(fa3_schema_problems(QString::fromUtf8(xml)).toStdString(), "");
        // The creation stamp can differ between two generations of one invoice, so it is taken out
        // before the bytes are compared.
        const QByteArray same = without_creation_stamp(xml);
        EXPECT_EQ(same, without_creation_stamp(ksef::KsefXmlGenerator::generate_invoice_xml(s, inv, company).toUtf8()));
        // The correction must give the same document whether its parent was in the batch or not.
        if (inv.id == lone_correction.id) {
            EXPECT_EQ(same, without_creation_stamp(document(lone.front(), company)));
        }
    }
    // An empty batch gives an empty result.
    EXPECT_EQ(ksef::load_invoice_sources(s, std::vector<Invoice>{}).size(), 0u);
}
