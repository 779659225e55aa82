// Bank statements: camt.053 and MT940 (Windows-1250, "~" subfields) read, each
// entry matched to the open settlement threads (number in the title, account and
// exact amount, NIP and amount), confirmed matches booked as payment rows, a
// statement imported twice adding nothing.
#include "bank/statement_import.h"
#include "database/database.h"
#include "settlements/payments.h"
#include "support/bank_fixture.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tarvalo;

namespace {

QString fixture(const char *name) { return test::bank_file(name); }

// A file that can't be opened marks the test as failed and yields empty bytes. ASSERT_TRUE can't
// be used here, because it returns without a value.
QByteArray bytes_of(const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Gives each test its own database with the invoices of the bank fixture. Imports run as a
// separate tarvalo-cli process on that file, while balances and rows are read back in the test
// process, so the two sides meet only through committed data.
class BankStatements : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_database();
        Session s = get_db();
        const test::BankFixture f = test::add_bank_fixture(s);
        // The command-line process sees the fixture rows only once they are committed.
        s.commit();
        fv1_ = f.fv1, fv2_ = f.fv2, fv3_ = f.fv3, fv4_ = f.fv4, fv5_ = f.fv5, fz77_ = f.fz77;
    }
    // Opens a new session for each call, so it reads what the last command or commit has stored.
    double remaining(qint64 id) {
        Session s = get_db();
        return test::thread_remaining(s, id);
    }
    // With `confirm` the command also books the exact matches; the entries it only proposes stay
    // unbooked.
    test::ProcessResult import(const QStringList &files, bool confirm) {
        QStringList args{QStringLiteral("bank"), QStringLiteral("import")};
        args << files;
        if (confirm) args << QStringLiteral("--confirm-exact");
        return test::run_cli(dir_->db_path(), args);
    }
    // Output that isn't JSON gives an empty array here, so callers assert the size before they
    // index into it.
    static QJsonArray entries_of(const test::ProcessResult &r) {
        return QJsonDocument::fromJson(r.out).object().value("entries").toArray();
    }

    // Owns the temporary directory, and with it the database file, until the test ends.
    std::unique_ptr<test::TempDataDir> dir_;
    qint64 fv1_ = 0, fv2_ = 0, fv3_ = 0, fv4_ = 0, fv5_ = 0, fz77_ = 0;
};

TEST_F(BankStatements, BothFormatsReadTheirEntriesPolishLettersIncluded) {
    const bank::Statement camt = bank::read_statement(bytes_of(fixture("wyciag_2026_12.xml")));
    EXPECT_EQ(camt.account, QStringLiteral("PL61109010140000071219812874"));
    ASSERT_EQ(camt.entries.size(), 5u);  // the pending entry is no money yet
    // Amounts are signed whole grosze: 123000 is 1230.00 coming in, and -50000 below is 500.00
    // going out.
    EXPECT_EQ(camt.entries[0].amount_grosze, 123000);
    EXPECT_EQ(camt.entries[0].title, QStringLiteral("Zapłata za fakturę FV 1 2026"));
    EXPECT_EQ(camt.entries[0].counterparty_account, QStringLiteral("PL27114020040000300201355387"));
    EXPECT_EQ(camt.entries[3].amount_grosze, -50000);
    EXPECT_EQ(camt.entries[3].counterparty, QStringLiteral("Hurtownia Gamma"));
    EXPECT_EQ(camt.entries[3].booked, QDate(2026, 12, 15));

    const bank::Statement mt = bank::read_statement(bytes_of(fixture("wyciag_2026_12.sta")));
    EXPECT_EQ(mt.account, QStringLiteral("PL61109010140000071219812874"));
    ASSERT_EQ(mt.entries.size(), 3u);
    EXPECT_EQ(mt.entries[0].bank_ref, QStringLiteral("REF-1001"));
    EXPECT_EQ(mt.entries[0].amount_grosze, 31500);
    EXPECT_EQ(mt.entries[0].title, QStringLiteral("FV/2/2026 - reszta płatność końcowa"));
    EXPECT_EQ(mt.entries[0].counterparty_account, QStringLiteral("PL27114020040000300201355387"));
    EXPECT_EQ(mt.entries[1].amount_grosze, -10000);
    EXPECT_EQ(mt.entries[1].counterparty, QStringLiteral("DELTA SŁAWOMIR ŻÓŁW"));
    EXPECT_EQ(mt.entries[2].booked, QDate(2026, 12, 16));

    // XML without a statement, plain text, and a :61: line whose date has a letter in it must all
    // throw instead of giving an empty statement.
    for (const QByteArray &bad : {QByteArray("<Document><Nic/></Document>"), QByteArray("zwykły tekst"),
                                  QByteArray(":25:/PL1\n:61:26121X\n")}) {
        EXPECT_THROW(bank::read_statement(bad), bank::StatementError) << bad.toStdString();
    }
}

TEST_F(BankStatements, EntriesAreMatchedByNumberAccountOrNipAndTheExactOnesBooked) {
    const test::ProcessResult first = import({fixture("wyciag_2026_12.xml")}, true);
    ASSERT_EQ(first.exit_code, 0) << first.err_text().toStdString();
    const QJsonArray e = entries_of(first);
    ASSERT_EQ(e.size(), 5);
    // Rows follow the order of the entries in the file. The amount is seen from the invoice:
    // REF-0004 is money out, yet counts as +500.00 because it pays a purchase.
    const struct {
        const char *ref;
        const char *status;
        qint64 invoice;
        const char *amount;
    } expected[] = {
        {"REF-0001", "Dopasowane", fv1_, "1230.00"},       // "FV 1 2026": the number with other separators
        {"REF-0002", "Dopasowane", fv2_, "300.00"},        // a part, in small letters
        {"REF-0003", "Do sprawdzenia", fv3_, "246.00"},    // NIP and amount only: the user decides
        {"REF-0004", "Dopasowane", fz77_, "500.00"},       // money out to the supplier's account, exact
        {"REF-0005", "Bez dopasowania", 0, nullptr},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].ref);
        const QJsonObject o = e[i].toObject();
        EXPECT_EQ(o.value("ref").toString(), QString::fromLatin1(expected[i].ref));
        EXPECT_EQ(o.value("status").toString(), QString::fromUtf8(expected[i].status));
        const QJsonArray inv = o.value("invoices").toArray();
        // An invoice of 0 marks a row with no proposal, so its null amount is never compared.
        if (expected[i].invoice == 0) {
            EXPECT_TRUE(inv.isEmpty());
        } else {
            ASSERT_EQ(inv.size(), 1);
            EXPECT_EQ(inv[0].toObject().value("invoice_id").toInteger(), expected[i].invoice);
            EXPECT_EQ(inv[0].toObject().value("amount").toString(), QString::fromLatin1(expected[i].amount));
        }
        // A proposal alone books nothing: REF-0003 names an invoice but stays unbooked, which is
        // why its thread still shows 246.00 below.
        EXPECT_EQ(o.value("booked").toBool(), QString::fromUtf8(expected[i].status) == QStringLiteral("Dopasowane"));
    }
    EXPECT_NEAR(remaining(fv1_), 0.0, 1e-9);
    // FV/2 started at 615.00, and the part payment of 300.00 leaves 315.00.
    EXPECT_NEAR(remaining(fv2_), 315.0, 1e-9);
    EXPECT_NEAR(remaining(fv3_), 246.0, 1e-9);
    EXPECT_NEAR(remaining(fz77_), 0.0, 1e-9);

    // The same file again adds nothing and books nothing.
    const test::ProcessResult again = import({fixture("wyciag_2026_12.xml")}, true);
    ASSERT_EQ(again.exit_code, 0) << again.err_text().toStdString();
    const QJsonObject summary = QJsonDocument::fromJson(again.out).object();
    EXPECT_EQ(summary.value("added").toInt(), 0);
    // All five entries count as duplicates, the two unbooked ones included. Booking REF-0002 twice
    // would have left 15.00 on FV/2 instead of 315.00.
    EXPECT_EQ(summary.value("duplicates").toInt(), 5);
    EXPECT_EQ(summary.value("booked").toInt(), 0);
    EXPECT_NEAR(remaining(fv2_), 315.0, 1e-9);

    // MT940: the rest of FV/2, a refund of FV/4's overpayment, a split-payment transfer for FV/5.
    const test::ProcessResult mt = import({fixture("wyciag_2026_12.sta")}, true);
    ASSERT_EQ(mt.exit_code, 0) << mt.err_text().toStdString();
    const QJsonArray m = entries_of(mt);
    ASSERT_EQ(m.size(), 3);
    for (const auto &v : m) EXPECT_EQ(v.toObject().value("status").toString(), QStringLiteral("Dopasowane"));
    // Money out on a sales invoice takes back part of what was paid, so the refund is allocated as
    // a negative amount, unlike the supplier payment above.
    EXPECT_EQ(m[1].toObject().value("invoices").toArray()[0].toObject().value("amount").toString(), QStringLiteral("-100.00"));
    EXPECT_NEAR(remaining(fv2_), 0.0, 1e-9);
    EXPECT_NEAR(remaining(fv4_), 0.0, 1e-9);
    EXPECT_NEAR(remaining(fv5_), 0.0, 1e-9);

    Session s = get_db();
    const std::vector<Payment> fv2_rows = payments_of(s, fv2_);
    ASSERT_EQ(fv2_rows.size(), 2u);
    EXPECT_EQ(fv2_rows[0].payment_date.date(), QDate(2026, 12, 14));
    EXPECT_DOUBLE_EQ(fv2_rows[0].amount.value_or(0), 300.0);
    EXPECT_EQ(fv2_rows[1].payment_date.date(), QDate(2026, 12, 16));
    // The note carries the bank's own reference, which leads from a payment row back to its
    // statement entry.
    EXPECT_EQ(fv2_rows[1].note, QStringLiteral("Wyciąg bankowy REF-1001"));

    // The entry left to check is confirmed by the user onto the thread proposed.
    const std::vector<BankEntry> open = bank::unbooked_entries(s);
    // The two files brought eight entries, of which three were booked from each.
    ASSERT_EQ(open.size(), 2u);  // REF-0003 and REF-0005
    // Picked by reference, so the test doesn't depend on the order in which the open entries come
    // back.
    const BankEntry &to_check = open[0].bank_ref == QLatin1String("REF-0003") ? open[0] : open[1];
    bank::confirm_entry(s, to_check.id, bank::allocations_from_text(to_check.allocations));
    // Committed first, because remaining() reads through a session of its own.
    s.commit();
    EXPECT_NEAR(remaining(fv3_), 0.0, 1e-9);
    // Confirming the same entry again must throw, or its 246.00 would be booked twice on one
    // thread.
    EXPECT_THROW(bank::confirm_entry(s, to_check.id, bank::allocations_from_text(to_check.allocations)),
                 bank::StatementError);
}

// The readable file comes first on purpose: an import that stored file by file would already have
// kept its five entries when the second one fails. One bad file therefore has to stop the whole
// run.
TEST_F(BankStatements, AnUnreadableFileImportsNothingAndSaysWhy) {
    const QString broken = dir_->file(QStringLiteral("zly.sta"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(":20:X\n:25:/PL61109010140000071219812874\n:61:2612ZZ\n");
    // Closing writes the buffered text to disk before the command opens the file.
    f.close();
    const test::ProcessResult r = import({fixture("wyciag_2026_12.xml"), broken}, true);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Nieczytelny wiersz :61:"))) << r.err_text().toStdString();
    Session s = get_db();
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM bank_entries")).toInt(), 0);
    EXPECT_NEAR(remaining(fv1_), 1230.0, 1e-9);
}

}  // namespace
