// Two writers at the same moment, each with its own connection as two windows
// or two programs have: nothing either writes is lost to the other, no save is
// refused for the other's number, and a writer that waits too long is told in
// Polish that the database is busy.
#include "database/database.h"
#include "database/sqlite_messages.h"
#include "invoicing/invoice_json.h"
#include "invoicing/invoice_save.h"
#include "ksef/send_flow.h"
#include "logic/clock.h"
#include "settlements/settlement_payment.h"
#include "support/fixtures.h"
#include "support/invoice_fixtures.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
// Fifty rounds give the race many chances to show. The expected sums derive from this: 2 * 50 =
// 100 invoice numbers, and 50 * 200 = 10 000 paid in the payments test, where more than 61 rounds
// would book more than the 12 300,00 due.
constexpr int kRounds = 50;

// Both start at the same instant; each returns "" or what went wrong.
std::pair<QString, QString> together(const std::function<void()> &a, const std::function<void()> &b) {
    // Counts the threads that have arrived. Each adds one and spins until it reads 2, so neither
    // starts its work while the other is still being created.
    std::atomic<int> ready{0};
    QString fa, fb;
    const auto run = [&](const std::function<void()> &f, QString &failure) {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        // An exception that leaves a thread's function ends the whole test program through
        // std::terminate, so failures are turned into text here and judged by the test's own
        // thread.
        try {
            f();
        } catch (const InvoiceSaveError &e) {
            failure = e.text();
        } catch (const SettlementError &e) {
            failure = e.text();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    };
    // std::thread copies its arguments, so std::ref is needed for each thread to write into the
    // caller's string. Each writes only its own, and both are read after the joins, which is why
    // the strings need no lock.
    std::thread ta(run, std::cref(a), std::ref(fa));
    std::thread tb(run, std::cref(b), std::ref(fb));
    ta.join();
    tb.join();
    return {fa, fb};
}

// Gives each test a fresh database with one company and one buyer. The helpers open a session of
// their own on each call, so two threads that call them meet only in the database file.
class ConcurrentWriters : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_database();
        Session s = get_db();
        insert_company(s);
        buyer_ = insert_contractor(s, domestic_contractor());
        // The buyer has to be committed, because the sessions that the tests open later can see
        // only committed rows.
        s.commit();
    }

    SavedInvoice save_json(const QString &json) {
        Session s = get_db();
        const tarvalo::InvoiceDraft draft = draft_from_json(s, QJsonDocument::fromJson(json.toUtf8()).object());
        return save_invoice(s, draft);
    }

    QString sale(const QString &price) const {
        // Chained arg() calls fill the lowest marker first, so the id goes to %1 and the price to
        // %2; the "23%" stays as it is because no digit follows its percent sign. A price of 100
        // gives a gross of 123.
        return QStringLiteral(R"({"date_issue": "2026-03-02", "contractor_id": %1,
                                  "items": [{"name": "Usługa", "price": "%2", "vat_rate_name": "23%"}]})")
            .arg(buyer_.id)
            .arg(price);
    }

    static void pay(qint64 id, const QString &amount) {
        Session s = get_db();
        register_thread_payment(s, id, amount, QDate(2026, 3, 10));
        // Without this commit the payment would stay inside this session and stored() could not
        // see it.
        s.commit();
    }

    static Invoice stored(qint64 id) {
        // Reads through a new session, so the result is what was committed and not what a writer
        // still holds in memory. The id must exist, since the result is dereferenced unchecked.
        Session s = get_db();
        return *s.get<Invoice>(id);
    }

    // Built with the fixture, before SetUp() runs. Both the issue date of 2 March and the payment
    // date of 10 March lie before this day.
    const clock::PinnedClock today_{QDate(2026, 3, 20)};
    std::unique_ptr<TempDataDir> dir_;
    Contractor buyer_;
};
}  // namespace

TEST_F(ConcurrentWriters, TwoSalesSavedAtOnceBothGetTheirOwnNumber) {
    QStringList numbers;
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
        QString na, nb;
        const auto [fa, fb] = together([&] { na = save_json(sale(QStringLiteral("100"))).number; },
                                       [&] { nb = save_json(sale(QStringLiteral("200"))).number; });
        // Failures are added up over all rounds, and the checks in the loop do not stop it, so a
        // broken run shows how often the race was lost and not only that it was.
        refused += int(!fa.isEmpty()) + int(!fb.isEmpty());
        EXPECT_TRUE(fa.isEmpty() && fb.isEmpty()) << "round " << round << ": " << fa.toStdString() << fb.toStdString();
        numbers << na << nb;
    }
    EXPECT_EQ(refused, 0);
    // The set drops repeated numbers: if one number were given out twice, 100 saves would leave 99
    // entries. This checks what the saves returned, the query below what was stored.
    EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 2 * kRounds);
    Session s = get_db();
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(DISTINCT number) FROM invoices WHERE category = 'SALES'")).toInt(), 2 * kRounds);
}

TEST_F(ConcurrentWriters, TwoPaymentsAtOnceAreBothBooked) {
    const qint64 id = save_json(sale(QStringLiteral("10000"))).id;  // 12 300,00 due
    for (int round = 1; round <= kRounds; ++round) {
        const auto [fa, fb] = together([&] { pay(id, QStringLiteral("100")); }, [&] { pay(id, QStringLiteral("100")); });
        ASSERT_TRUE(fa.isEmpty() && fb.isEmpty()) << fa.toStdString() << fb.toStdString();
        // A payment that overwrote the other would leave the sum 100 short: after round 3, 500
        // instead of 600. The sum carries over between rounds, so the test stops at the first
        // loss.
        ASSERT_DOUBLE_EQ(stored(id).paid_amount.value_or(0.0), 200.0 * round) << "round " << round;
    }
}

TEST_F(ConcurrentWriters, AnEditDuringAPaymentKeepsBothTheItemsTotalsAndThePayment) {
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        const qint64 id = save_json(sale(QStringLiteral("100"))).id;
        // The edit doubles the net price, so the items must add up to 200 * 1.23 = 246 afterwards,
        // against 123 before.
        const QString edit =
            QStringLiteral(R"({"mode": "edit", "invoice_id": %1,
                               "items": [{"name": "Usługa", "price": "200", "vat_rate_name": "23%"}]})")
                .arg(id);
        const auto [fa, fb] = together([&] { save_json(edit); }, [&] { pay(id, QStringLiteral("50")); });
        EXPECT_TRUE(fa.isEmpty() && fb.isEmpty()) << fa.toStdString() << fb.toStdString();
        const Invoice inv = stored(id);
        Session s = get_db();
        const double items_gross =
            s.scalar(QStringLiteral("SELECT SUM(gross_value) FROM invoice_items WHERE invoice_id = ?"), {id}).toDouble();
        // If the payment wrote back an invoice read before the edit, the total would return to 123
        // while the items say 246. If the edit wrote back an older copy, the 50 paid would be
        // gone. The margin of half a grosz absorbs floating-point error.
        const bool kept = qAbs(inv.total_gross.value_or(0.0) - items_gross) < 0.005 && qAbs(items_gross - 246.0) < 0.005 &&
                          qAbs(inv.paid_amount.value_or(0.0) - 50.0) < 0.005;
        lost += int(!kept);
        EXPECT_TRUE(kept) << "round " << round << ": total " << inv.total_gross.value_or(0.0) << ", items " << items_gross
                          << ", paid " << inv.paid_amount.value_or(0.0);
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(ConcurrentWriters, TheKsefNumberStoredDuringAPaymentStays) {
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        const qint64 id = save_json(sale(QStringLiteral("100"))).id;
        ksef::SendResult accepted;
        accepted.success = true;
        // The round is padded to twelve digits, so round 7 gives 000000000007 and no two invoices
        // in this test share a KSeF number.
        accepted.ksef_number = QStringLiteral("5265877635-20260310-%1-AB").arg(round, 12, 10, QLatin1Char('0'));
        accepted.environment = QStringLiteral("test");
        const auto [fa, fb] = together([&] { ksef::finish_send(id, accepted); }, [&] { pay(id, QStringLiteral("23")); });
        EXPECT_TRUE(fa.isEmpty() && fb.isEmpty()) << fa.toStdString() << fb.toStdString();
        const Invoice inv = stored(id);
        // Either writer could undo the other by saving an older copy of the invoice: the payment
        // would clear the number and the sent mark, the send result would clear the 23 paid.
        const bool kept = inv.ksef_number == accepted.ksef_number && inv.is_sent_to_ksef &&
                          qAbs(inv.paid_amount.value_or(0.0) - 23.0) < 0.005;
        lost += int(!kept);
        EXPECT_TRUE(kept) << "round " << round << ": " << inv.ksef_number.toStdString() << ", paid "
                          << inv.paid_amount.value_or(0.0);
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(ConcurrentWriters, ALockHeldByAnotherProgramIsWaitedForThenReportedInPolish) {
    Session holder = get_db();
    // Nothing is written; the lock alone makes the other process wait. It is held until the
    // rollback below, so the first run cannot succeed.
    holder.begin_write();  // another program in the middle of its write
    const QString json = dir_->file(QStringLiteral("faktura.json"));
    {
        // The inner block closes the file, so its bytes are on disk before another process reads
        // it.
        QFile f(json);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sale(QStringLiteral("100")).toUtf8());
    }
    // The pinned clock exists only in this process, so the child gets the same day through its
    // environment.
    const ProcessResult r = run_cli(dir_->db_path(), {"invoice", "save", "--json", json}, {QStringLiteral("TARVALO_TODAY=2026-03-20")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Baza danych jest zajęta przez inny program"))) << r.err_text().toStdString();
    // SQLite's own words go to the log lines only, never to what the user reads.
    const QStringList user_lines = r.err_text().split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^(?!\\d{4}-\\d{2}-\\d{2} )")));
    // The filter above keeps the lines that do not begin with a date and a space, which is how log
    // lines start, so only the text meant for the user is searched.
    EXPECT_FALSE(user_lines.join(QLatin1Char('\n')).contains(QStringLiteral("locked"))) << r.err_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("database is locked"))) << "the technical text is logged";
    // The lock has to go before the second run, which would otherwise wait and fail like the
    // first.
    holder.rollback();
    // Once the other program is done, the same save goes through.
    const ProcessResult again =
        run_cli(dir_->db_path(), {"invoice", "save", "--json", json}, {QStringLiteral("TARVALO_TODAY=2026-03-20")});
    EXPECT_EQ(again.exit_code, 0) << again.err_text().toStdString();
}

// The failures a user meets read as sentences of the program; anything else
// keeps SQLite's words after what was being done.
TEST(SqliteMessages, TheFailuresAUserMeetsArePolishSentences) {
    struct Case {
        const char *technical;
        DatabaseError::Fault fault;
        // Only a part of the sentence, so the rest of the message may change without breaking the
        // case.
        const char *words;
    } cases[] = {
        {"database is locked", DatabaseError::Fault::Busy, "Baza danych jest zajęta przez inny program"},
        {"UNIQUE constraint failed: invoices.number", DatabaseError::Fault::Duplicate, "Ten numer faktury ma już inna faktura"},
        {"UNIQUE constraint failed: contractors.nip", DatabaseError::Fault::Duplicate, "Kontrahent o tym numerze NIP już istnieje"},
        {"UNIQUE constraint failed: users.username", DatabaseError::Fault::Duplicate, "Użytkownik o tej nazwie już istnieje"},
        {"attempt to write a readonly database", DatabaseError::Fault::ReadOnly, "tylko do odczytu"},
        {"database or disk is full", DatabaseError::Fault::Full, "Brak miejsca na dysku"},
        {"database disk image is malformed", DatabaseError::Fault::Damaged, "Przywróć bazę z kopii"},
        {"no such column: x", DatabaseError::Fault::Other, "Błąd zapytania do bazy danych: no such column: x"},
    };
    for (const Case &c : cases) {
        const DatabaseError e = sqlite_failure(QStringLiteral("Błąd zapytania do bazy danych"), QString::fromLatin1(c.technical));
        EXPECT_EQ(e.fault(), c.fault) << c.technical;
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.words))) << c.technical << ": " << e.message().toStdString();
        // For a fault without a sentence of its own SQLite's words are the only explanation, so
        // they must stay; for the others they must be gone from the message.
        if (c.fault != DatabaseError::Fault::Other) {
            EXPECT_FALSE(e.message().contains(QString::fromLatin1(c.technical))) << c.technical;
        }
    }
}
