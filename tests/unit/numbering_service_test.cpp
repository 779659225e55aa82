/*
 * Tests how an invoice gets its number: the service proposes the first free number whose
 * neighbours' dates allow the issue date, else the one after the highest, else it refuses. Each
 * test fills a fresh database through one session and asks the service through that same session,
 * so uncommitted rows count. Hand-worked examples come first; a randomised test then compares the
 * service with a plain reading of the stored rows. Further tests cover templates, default
 * settings, refused periods, forced numbers and log lines.
 */
#include "database/database.h"
#include "logic/clock.h"
#include "logic/numbering_service.h"
#include "support/invoice_fixtures.h"
#include "support/test_env.h"

#include <QLoggingCategory>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <gtest/gtest.h>
#include <vector>

using namespace tarvalo;
using tarvalo::test::add_invoice;
using tarvalo::test::day;

namespace {
// Gives each test its own database and an open session. Services are built on db(), so they see
// what the test has stored without a commit.
class NumberingTest : public ::testing::Test {
protected:
    // The fresh database has to exist before the session is opened, since get_db() takes no
    // argument that would say which one to use.
    void SetUp() override {
        dir_ = test::fresh_database();
        db_.emplace(get_db());
    }
    Session &db() { return *db_; }

    // Builds a setting in memory only. find_potential_number() works from the object it is given,
    // so a test needs to insert a setting only when the service is to look it up itself.
    NumberingSetting setting(InvoiceType type, PeriodType period = PeriodType::YEARLY,
                             const QString &tpl = QStringLiteral("{nr}/{rok}"),
                             InvoiceCategory category = InvoiceCategory::SALES) {
        NumberingSetting s;
        s.invoice_category = category;
        s.invoice_type = type;
        s.period_type = period;
        s.template_ = tpl;
        return s;
    }

    // A numbered sales invoice of `type` holding `number`.
    void held(InvoiceType type, qint64 number, const QDateTime &date, std::optional<qint64> month = std::nullopt) {
        // A number stored without a month counts in the yearly sequence but not in a monthly one.
        // Tests of monthly numbering must therefore pass the month.
        test::NewInvoice fields;
        fields.type = type;
        fields.date_issue = date;
        fields.sequence_number = number;
        fields.sequence_month = month;
        add_invoice(db(), fields);
    }

    // Returns the text of the refusal, or a marker when a number was found, so that a comparison
    // with the expected message fails readably instead of letting an exception through.
    QString refusal(const NumberingSetting &s, const QDate &date) {
        try {
            NumberingService(db()).find_potential_number(s, date);
        } catch (const NumberingException &e) {
            return e.message();
        }
        return QStringLiteral("(no refusal)");
    }

    // Declared before the session on purpose: members are destroyed in reverse order, so the
    // session goes before the directory object does.
    std::unique_ptr<test::TempDataDir> dir_;
    std::optional<Session> db_;
};
}  // namespace

// A gap is bounded by the days of the invoices on both sides, both days included. Number 3 lies
// between March 10 and March 20, so March 12 takes it, while March 25 is too late for it and goes
// on to 5. March 8 is too early for the gap and also before the last invoice, which leaves no
// number at all.
TEST_F(NumberingTest, FillsAGapOnlyWhenTheDatesAllowIt) {
    held(InvoiceType::VAT, 1, day(2026, 3, 5));
    held(InvoiceType::VAT, 2, day(2026, 3, 10));
    held(InvoiceType::VAT, 4, day(2026, 3, 20));  // 3 was deleted
    NumberingService svc(db());
    const auto s = setting(InvoiceType::VAT);
    EXPECT_EQ(svc.find_potential_number(s, QDate(2026, 3, 12)), 3);
    EXPECT_EQ(svc.find_potential_number(s, QDate(2026, 3, 10)), 3);  // equal to the lower bound
    EXPECT_EQ(svc.find_potential_number(s, QDate(2026, 3, 20)), 3);  // equal to the upper bound
    EXPECT_EQ(svc.find_potential_number(s, QDate(2026, 3, 25)), 5);
    EXPECT_EQ(refusal(s, QDate(2026, 3, 8)),
              QStringLiteral("Data wystawienia (2026-03-08) nie może być wcześniejsza niż data ostatniej faktury nr 4 "
                             "(2026-03-20). Brak dostępnych luk w numeracji pozwalających na tę datę."));
}

TEST_F(NumberingTest, GapBetweenTwoInvoicesOfOneDayAndBeforeTheFirst) {
    held(InvoiceType::VAT, 2, day(2026, 3, 10));
    held(InvoiceType::VAT, 4, day(2026, 3, 10));
    NumberingService svc(db());
    const auto s = setting(InvoiceType::VAT);
    // Number 1 is free and bounded only from above.
    EXPECT_EQ(svc.find_potential_number(s, QDate(2026, 3, 1)), 1);
    // Numbers 1 and 3 both fit March 10; the lowest one wins.
    EXPECT_EQ(svc.find_potential_number(s, QDate(2026, 3, 10)), 1);
    // A day later than both gaps allow, so the sequence continues after 4.
    EXPECT_EQ(svc.find_potential_number(s, QDate(2026, 3, 11)), 5);
}

// The year or month of the issue date picks the sequence, and numbers held in another period
// neither block nor bound it.
TEST_F(NumberingTest, PeriodsRestartTheSequence) {
    held(InvoiceType::VAT, 7, day(2025, 12, 30));
    held(InvoiceType::VAT, 3, day(2026, 3, 31), 3);
    NumberingService svc(db());
    // Yearly: the first invoice of 2026 (the March one counts in 2026 too).
    EXPECT_EQ(svc.find_potential_number(setting(InvoiceType::VAT), QDate(2027, 1, 2)), 1);
    // Numbers 1 and 2 are free but must not be dated after March 31, the day of number 3, so April
    // 1 gets 4.
    EXPECT_EQ(svc.find_potential_number(setting(InvoiceType::VAT), QDate(2026, 4, 1)), 4);
    EXPECT_EQ(svc.find_potential_number(setting(InvoiceType::VAT), QDate(2025, 12, 31)), 8);
    // Monthly: only invoices of the same month count.
    const auto monthly = setting(InvoiceType::VAT, PeriodType::MONTHLY);
    // Nothing is held in April, so the count starts again at 1 although March already has a 3.
    EXPECT_EQ(svc.find_potential_number(monthly, QDate(2026, 4, 1)), 1);
    // Within March the free numbers below 3 are bounded by its date.
    EXPECT_EQ(svc.find_potential_number(monthly, QDate(2026, 3, 31)), 1);
}

// What counts as one sequence: sales invoices of type VAT and RYCZALT together, KOREKTA apart,
// purchases apart. With 1 and 2 held by the first pair, either type gets 3, while a correction
// follows its own 1 with 2.
TEST_F(NumberingTest, VatAndLumpSumShareOneSequenceCorrectionsAndPurchasesDoNot) {
    held(InvoiceType::VAT, 1, day(2026, 2, 1));
    held(InvoiceType::RYCZALT, 2, day(2026, 2, 10));
    held(InvoiceType::KOREKTA, 1, day(2026, 2, 3));
    NumberingService svc(db());
    EXPECT_EQ(svc.find_potential_number(setting(InvoiceType::VAT), QDate(2026, 2, 11)), 3);
    EXPECT_EQ(svc.find_potential_number(setting(InvoiceType::RYCZALT), QDate(2026, 2, 11)), 3);
    EXPECT_EQ(svc.find_potential_number(setting(InvoiceType::KOREKTA), QDate(2026, 2, 11)), 2);
    // The lump-sum invoice bounds the VAT sequence too.
    EXPECT_TRUE(refusal(setting(InvoiceType::VAT), QDate(2026, 2, 5)).contains(QStringLiteral("nr 2 (2026-02-10)")));
    const auto purchase = setting(InvoiceType::VAT, PeriodType::YEARLY, QStringLiteral("ZAK/{nr}/{rok}"),
                                  InvoiceCategory::PURCHASE);
    // The sales invoices hold 1 and 2, yet the purchase sequence is still empty.
    EXPECT_EQ(svc.find_potential_number(purchase, QDate(2026, 2, 11)), 1);
}

// Both {mm} and {miesiac} give the month as two digits, while {nr} is not padded: 7 in February
// 2026 becomes 7/02/2026.
TEST_F(NumberingTest, TemplatesAndNumberParts) {
    const QDate d(2026, 2, 3);
    EXPECT_EQ(NumberingService::format_number(setting(InvoiceType::VAT), 7, d), QStringLiteral("7/2026"));
    EXPECT_EQ(NumberingService::format_number(setting(InvoiceType::VAT, PeriodType::MONTHLY, QStringLiteral("{nr}/{miesiac}/{rok}")), 7, d),
              QStringLiteral("7/02/2026"));
    EXPECT_EQ(NumberingService::format_number(setting(InvoiceType::VAT, PeriodType::MONTHLY, QStringLiteral("{nr}/{mm}/{rok}")), 7, d),
              QStringLiteral("7/02/2026"));
    // Every occurrence is replaced; unknown braces stay.
    EXPECT_EQ(NumberingService::format_number(setting(InvoiceType::VAT, PeriodType::YEARLY, QStringLiteral("{x}{nr}-{nr}/{rok}{rok}")), 12, d),
              QStringLiteral("{x}12-12/20262026"));

    // The parts are the finished text before and after {nr}, with month and year already filled
    // in. They let a stored number text be recognised as belonging to a sequence, as
    // rule_on_every_row() does below.
    const auto parts = NumberingService::get_number_parts(
        setting(InvoiceType::VAT, PeriodType::MONTHLY, QStringLiteral("FV/{mm}/{nr}/{rok}")), d);
    EXPECT_EQ(parts.first, QStringLiteral("FV/02/"));
    EXPECT_EQ(parts.second, QStringLiteral("/2026"));
    // Without {nr} the whole text is the first part and the second is empty.
    const auto no_nr = NumberingService::get_number_parts(setting(InvoiceType::VAT, PeriodType::YEARLY, QStringLiteral("A/{rok}")), d);
    EXPECT_EQ(no_nr.first, QStringLiteral("A/2026"));
    EXPECT_EQ(no_nr.second, QString());
}

// A missing setting is inserted on first request and found again on the next, which the equal ids
// show. The prefixes KOR/ and ZAK/ keep the number texts of the three sequences apart.
TEST_F(NumberingTest, CreatesDefaultSettingsOnceInTheCallersTransaction) {
    NumberingService svc(db());
    const auto sales = svc.get_or_create_config(InvoiceCategory::SALES, InvoiceType::VAT);
    const auto correction = svc.get_or_create_config(InvoiceCategory::SALES, InvoiceType::KOREKTA);
    const auto purchase = svc.get_or_create_config(InvoiceCategory::PURCHASE, InvoiceType::VAT);
    EXPECT_EQ(sales.template_, QStringLiteral("{nr}/{rok}"));
    EXPECT_EQ(correction.template_, QStringLiteral("KOR/{nr}/{rok}"));
    EXPECT_EQ(purchase.template_, QStringLiteral("ZAK/{nr}/{rok}"));
    EXPECT_EQ(sales.period_type, PeriodType::YEARLY);
    // A correction and an invoice of the same year do not get the same text.
    EXPECT_NE(NumberingService::format_number(sales, 1, QDate(2026, 1, 1)),
              NumberingService::format_number(correction, 1, QDate(2026, 1, 1)));
    EXPECT_EQ(svc.get_or_create_config(InvoiceCategory::SALES, InvoiceType::VAT).id, sales.id);

    // Not committed: the caller decides, so a failing save takes them back too.
    EXPECT_TRUE(db().in_transaction());
    // The rollback must remove all three settings, which shows that the service did not commit on
    // its own.
    db().rollback();
    EXPECT_TRUE(db().select<NumberingSetting>().empty());
    NumberingService(db()).get_or_create_config(InvoiceCategory::SALES, InvoiceType::VAT);
    db().commit();
    // A second session sees only committed rows, so finding one setting here shows that the
    // caller's commit stored it.
    Session other = get_db();
    EXPECT_EQ(other.select<NumberingSetting>().size(), 1u);
}

// A stored setting wins over the defaults: its monthly template comes back instead of {nr}/{rok}.
TEST_F(NumberingTest, ExistingSettingIsUsedAsStored) {
    NumberingSetting s = setting(InvoiceType::VAT, PeriodType::MONTHLY, QStringLiteral("FV/{nr}/{mm}/{rok}"));
    db().insert(s);
    db().commit();
    EXPECT_EQ(NumberingService(db()).get_or_create_config(InvoiceCategory::SALES, InvoiceType::VAT).template_,
              QStringLiteral("FV/{nr}/{mm}/{rok}"));
}

// Only periods that have not begun are refused; the current one and past ones pass. The limits are
// computed from the clock's today, so the test doesn't depend on a fixed year.
TEST_F(NumberingTest, PeriodValidity) {
    const QDate today = tarvalo::clock::today();
    EXPECT_NO_THROW(NumberingService::check_period_validity(today));
    EXPECT_NO_THROW(NumberingService::check_period_validity(QDate(today.year() - 1, 12, 31)));
    try {
        NumberingService::check_period_validity(QDate(today.year() + 1, 1, 1));
        FAIL() << "next year accepted";
    } catch (const NumberingException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nie można wystawić faktury na rok %1, który się jeszcze nie rozpoczął.")
                                   .arg(today.year() + 1));
    }
    // In December the next month falls in the next year, which the check above covers, and month
    // 13 would not be a valid date.
    if (today.month() < 12) {
        try {
            NumberingService::check_period_validity(QDate(today.year(), today.month() + 1, 1));
            FAIL() << "next month accepted";
        } catch (const NumberingException &e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Nie można wystawić faktury na miesiąc %1, który się jeszcze nie rozpoczął.")
                          .arg(today.month() + 1));
        }
    }
}

// apply_numbering() returns the number text and writes the position into the invoice. The VAT
// invoice holds 1 in the shared sequence, so the RYCZALT invoice gets 2.
TEST_F(NumberingTest, ApplyNumberingStoresThePosition) {
    const QDate today = tarvalo::clock::today();
    held(InvoiceType::VAT, 1, QDateTime(today, QTime(8, 0)));
    NumberingService svc(db());

    Invoice inv;
    inv.category = InvoiceCategory::SALES;
    inv.type = InvoiceType::RYCZALT;
    inv.date_issue = QDateTime(today, QTime(9, 0));
    EXPECT_EQ(svc.apply_numbering(inv), QStringLiteral("2/%1").arg(today.year()));
    EXPECT_EQ(inv.sequence_number, 2);
    EXPECT_EQ(inv.sequence_year, today.year());
    // Yearly numbering leaves the month unset, and so keeps the invoice out of any monthly
    // sequence.
    EXPECT_FALSE(inv.sequence_month.has_value());

    // Under monthly numbering the month is stored too.
    NumberingSetting monthly = setting(InvoiceType::KOREKTA, PeriodType::MONTHLY, QStringLiteral("K/{nr}/{mm}/{rok}"));
    db().insert(monthly);
    Invoice corr;
    corr.category = InvoiceCategory::SALES;
    corr.type = InvoiceType::KOREKTA;
    corr.date_issue = QDateTime(today, QTime(9, 0));
    // A number passed in is used as given when it is free: 5 is taken here although no correction
    // holds 1 to 4.
    EXPECT_EQ(svc.apply_numbering(corr, 5),
              QStringLiteral("K/5/%1/%2").arg(today.month(), 2, 10, QLatin1Char('0')).arg(today.year()));
    EXPECT_EQ(corr.sequence_month, today.month());
}

// A forced number is checked against the whole shared sequence, not just against invoices of the
// same type.
TEST_F(NumberingTest, ApplyNumberingRefusesATakenNumber) {
    const QDate today = tarvalo::clock::today();
    held(InvoiceType::VAT, 1, QDateTime(today, QTime(8, 0)));
    NumberingService svc(db());
    Invoice inv;
    inv.category = InvoiceCategory::SALES;
    inv.type = InvoiceType::RYCZALT;  // shares the sequence with the VAT invoice holding 1
    inv.date_issue = QDateTime(today, QTime(9, 0));
    try {
        svc.apply_numbering(inv, 1);
        FAIL() << "taken number accepted";
    } catch (const NumberingException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Numer 1 jest już zajęty w tym okresie."));
    }
    // A refusal must leave the invoice without a position, so that the caller can try again with
    // the same object.
    EXPECT_FALSE(inv.sequence_number.has_value());

    // A future date is refused before any number is looked at.
    inv.date_issue = QDateTime(QDate(today.year() + 1, 1, 1), QTime(9, 0));
    // Number 9 is free, so only the date can be the reason for this refusal.
    EXPECT_THROW(svc.apply_numbering(inv, 9), NumberingException);

    Invoice incomplete;
    incomplete.category.reset();
    // An invoice without a category belongs to no sequence. That is reported as
    // std::invalid_argument, not as a refusal to show the user.
    EXPECT_THROW(svc.apply_numbering(incomplete), std::invalid_argument);
}

namespace {
// The numbering messages logged while `body` runs.
QStringList logged_during(const std::function<void()> &body) {
    // Static because a Qt message handler is a plain function pointer: the lambda cannot capture,
    // but it can use a static local. Calls must therefore not be nested or run in parallel.
    static QStringList *sink = nullptr;
    QStringList lines;
    sink = &lines;
    // While this handler is installed, messages of other categories or levels are dropped, not
    // passed on to the previous handler.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
        if (type == QtInfoMsg && ctx.category && QLatin1String(ctx.category) == QLatin1String("numbering_service")) {
            sink->append(msg);
        }
    });
    body();
    // The old handler goes back before the sink is cleared, because the temporary one writes
    // through the sink without checking it.
    qInstallMessageHandler(previous);
    sink = nullptr;
    return lines;
}
}  // namespace

TEST_F(NumberingTest, SequenceExamples) {
    // Each row: the held numbers with their days (March 2026), the issue day, the expected
    // number (0: refused, naming the holder of the highest number).
    struct Case {
        std::vector<std::pair<int, int>> held;  // (number, day of March)
        int issue_day;
        // A row expecting 0 must have number 4 of March 20 as its highest, since the refusal text
        // compared below names exactly that invoice.
        int expected;
    };
    // In the row with 1, 3 and 6, number 2 would have to be dated from March 5 to 7, which March 8
    // misses. Number 4 may be dated from March 7 to 9, so it is the answer.
    const Case cases[] = {
        {{{1, 5}, {2, 10}, {4, 20}}, 12, 3},
        {{{1, 5}, {2, 10}, {4, 20}}, 25, 5},
        {{{1, 5}, {2, 10}, {4, 20}}, 8, 0},
        {{{1, 5}, {2, 10}, {4, 10}}, 10, 3},  // equal days fit on both sides
        {{{1, 5}, {2, 10}, {4, 10}}, 11, 5},
        {{{1, 5}, {3, 7}, {6, 9}}, 8, 4},     // the first gap is too early, the second fits
        {{}, 1, 1},
    };
    for (const Case &c : cases) {
        // Each row starts from an empty table; invoices left from the row before would close its
        // gaps.
        db().exec(QStringLiteral("DELETE FROM invoices"));
        for (const auto &[number, d] : c.held) held(InvoiceType::VAT, number, day(2026, 3, d));
        const auto s = setting(InvoiceType::VAT);
        const QDate issue(2026, 3, c.issue_day);
        if (c.expected) {
            EXPECT_EQ(NumberingService(db()).find_potential_number(s, issue), c.expected) << "day " << c.issue_day;
        } else {
            EXPECT_EQ(refusal(s, issue),
                      QStringLiteral("Data wystawienia (2026-03-%1) nie może być wcześniejsza niż data ostatniej "
                                     "faktury nr 4 (2026-03-20). Brak dostępnych luk w numeracji pozwalających na tę datę.")
                          .arg(c.issue_day, 2, 10, QLatin1Char('0')));
        }
    }
}

// Numbers of zero or less stay in the sequence and still bound it by their dates, but the search
// starts at 1. After -2 the next candidate is 1, not -1. Once 0 and 1 are held too, the first gap
// is 2, between March 3 and March 10.
TEST_F(NumberingTest, ForcedNumbersBelowOneDoNotBecomeProposals) {
    held(InvoiceType::VAT, -2, day(2026, 3, 1));
    held(InvoiceType::VAT, 3, day(2026, 3, 10));
    EXPECT_EQ(NumberingService(db()).find_potential_number(setting(InvoiceType::VAT), QDate(2026, 3, 5)), 1);
    held(InvoiceType::VAT, 0, day(2026, 3, 2));
    held(InvoiceType::VAT, 1, day(2026, 3, 3));
    EXPECT_EQ(NumberingService(db()).find_potential_number(setting(InvoiceType::VAT), QDate(2026, 3, 5)), 2);
}

// Only two events are logged: a setting being created and a gap being filled. Number 4, given for
// March 21, merely continues the sequence and leaves no line.
TEST_F(NumberingTest, LogsTheCreatedSettingAndTheFilledGap) {
    held(InvoiceType::VAT, 1, day(2026, 3, 5));
    held(InvoiceType::VAT, 3, day(2026, 3, 20));
    db().commit();
    NumberingService svc(db());
    const QStringList lines = logged_during([&] {
        const auto s = svc.get_or_create_config(InvoiceCategory::SALES, InvoiceType::KOREKTA);
        svc.get_or_create_config(InvoiceCategory::SALES, InvoiceType::KOREKTA);  // exists now: silent
        svc.find_potential_number(setting(InvoiceType::VAT), QDate(2026, 3, 12));
        svc.find_potential_number(setting(InvoiceType::VAT), QDate(2026, 3, 21));  // no gap: silent
    });
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Creating default config for InvoiceCategory.SALES - InvoiceType.KOREKTA"),
                                  QStringLiteral("Found valid gap: 2 for date 2026-03-12")}));
}

namespace {
// The numbering rule read straight from every stored row: the held numbers of
// the sequence with their days (the later holder of a number counts), the
// number texts of the category's documents that read as the sequence's, then
// the first gap the date fits, else the next number; nullopt for a refusal.
std::optional<long long> rule_on_every_row(Session &s, const NumberingSetting &setting, const QDate &date) {
    // The query below is fixed to sales invoices of type VAT and RYCZALT, so the rule is valid
    // only for settings of that sequence.
    const bool monthly = setting.period_type == PeriodType::MONTHLY;
    QString sql = QStringLiteral("SELECT sequence_number, date_issue FROM invoices WHERE category = 'SALES' "
                                 "AND type IN ('VAT', 'RYCZALT') AND sequence_year = ? AND sequence_number IS NOT NULL");
    QVariantList binds{date.year()};
    if (monthly) {
        sql += QStringLiteral(" AND sequence_month = ?");
        binds << date.month();
    }
    // Ordered by number: the first entry is the lowest, the last the highest, and neighbours in
    // the map are the two sides of a gap.
    std::map<long long, QDate> held;
    // Ordering by id within a number lets the later row overwrite the earlier one, so its day is
    // the one that counts.
    QSqlQuery q = s.query(sql + QStringLiteral(" ORDER BY sequence_number, id"), binds);
    while (q.next()) held[q.value(0).toLongLong()] = datetime_from_db(q.value(1)).date();
    const auto [before, after] = NumberingService::get_number_parts(setting, date);
    // No filter on type, year or position: any sales document whose text reads like a number of
    // this sequence blocks that number, a correction too.
    QSqlQuery t = s.query(QStringLiteral("SELECT number, date_issue FROM invoices WHERE category = 'SALES'"));
    while (t.next()) {
        const QString number = t.value(0).toString();
        // The length test keeps prefix and suffix from overlapping and leaves at least one
        // character for the number.
        if (!number.startsWith(before) || !number.endsWith(after) || number.size() <= before.size() + after.size()) continue;
        const QString middle = number.mid(before.size(), number.size() - before.size() - after.size());
        bool ok = false;
        const long long n = middle.toLongLong(&ok);
        // Only the plain spelling counts: 7 does, 07 does not, as it turns back into a different
        // text. try_emplace keeps the day of a row that already holds the number by its position.
        if (ok && n > 0 && QString::number(n) == middle) held.try_emplace(n, datetime_from_db(t.value(1)).date());
    }
    if (held.empty()) return 1;
    // A missing or invalid day sets no limit on its side, and a day equal to the bound fits.
    auto fits = [&](const QDate *lower, const QDate *upper) {
        return !(lower && lower->isValid() && date < *lower) && !(upper && upper->isValid() && date > *upper);
    };
    // Numbers below the first held one have no lower neighbour, so only the day of that first one
    // limits them.
    if (held.begin()->first > 1 && fits(nullptr, &held.begin()->second)) return 1;
    for (auto it = held.begin(), next = std::next(it); next != held.end(); ++it, ++next) {
        // Raised to at least 1, so that a gap after a forced number such as -2 starts at 1.
        const long long candidate = std::max(it->first + 1, 1LL);
        if (candidate < next->first && fits(&it->second, &next->second)) return candidate;
    }
    const auto &[top, top_day] = *held.rbegin();
    // An undated highest number cannot refuse anything, and the sequence simply goes on after it.
    if (top_day.isValid() && date < top_day) return std::nullopt;
    return top + 1;
}
}  // namespace

// Files of every shape: long runs and gaps, days out of order, undated and
// doubly held numbers, forced numbers below one, other types, months and
// years around, number texts without a position. The proposal read through the
// indexes agrees with the rule read from every row, from either side of the
// date, with few numbers or many on each side.
TEST_F(NumberingTest, ProposalsAgreeWithTheRuleOnEveryRowOfTheFile) {
    // The fixed seed makes the draws repeat from run to run, so a failing trial can be looked at
    // again.
    std::mt19937 random(20260305);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    int texts = 0;
    // The trial number modulo 2 picks the period and modulo 5 the size, so 24 trials meet each of
    // the ten pairings at least twice.
    for (int trial = 0; trial < 24; ++trial) {
        db().exec(QStringLiteral("DELETE FROM invoices"));
        const bool monthly = trial % 2 == 1;
        const int held_count = std::vector<int>{0, 3, 40, 300, 700}[trial % 5];
        const NumberingSetting s = setting(InvoiceType::VAT, monthly ? PeriodType::MONTHLY : PeriodType::YEARLY,
                                           monthly ? QStringLiteral("{nr}/{mm}/{rok}") : QStringLiteral("{nr}/{rok}"));
        // Writes the row directly, so that days and months can be null and numbers doubled at
        // will. The texts P-1, P-2 and so on fit neither template, so these rows count by their
        // position alone.
        auto store = [&](const QString &type, const QVariant &day, const QVariant &year, const QVariant &month,
                         const QVariant &number) {
            db().exec(QStringLiteral("INSERT INTO invoices (number, category, type, date_issue, sequence_year, "
                                     "sequence_month, sequence_number, total_net, total_gross) "
                                     "VALUES (?, 'SALES', ?, ?, ?, ?, ?, 0, 0)"),
                      {QStringLiteral("P-%1").arg(++texts), type, day, year, month, number});
        };
        // Counts days from 0 for January 1: in 2026, 59 is March 1, 89 is March 31 and 364 is
        // December 31.
        auto stored_day = [&](int day_of_year) {
            return QVariant(QDate(2026, 1, 1).addDays(day_of_year).toString(QStringLiteral("yyyy-MM-dd 10:00:00.000000")));
        };
        // Days grow with the number, mostly; monthly sequences keep to March.
        long long number = chance(20) ? 1 + int(random() % 5) : 1;
        for (int i = 0; i < held_count; ++i) {
            // Spreads the rows evenly over the period. With 300 rows in March, row 150 gets 59 +
            // 15 = 74, which is March 16.
            const int base = monthly ? 59 + int(i * 30LL / std::max(held_count, 1)) : int(i * 360LL / std::max(held_count, 1));
            // One row in ten or so moves by up to ten days either way, which puts some days out of
            // order with the numbers. The clamp below keeps them inside the period.
            const int jitter = chance(10) ? int(random() % 21) - 10 : 0;
            const QVariant day = chance(3) ? QVariant() : stored_day(std::clamp(base + jitter, monthly ? 59 : 0, monthly ? 89 : 364));
            // A forced number from -2 to 0 replaces the regular one now and then; the regular
            // number is then usually skipped and becomes a gap.
            const long long n = chance(3) ? -int(random() % 3) : number;
            store(chance(30) ? QStringLiteral("RYCZALT") : QStringLiteral("VAT"), day, 2026,
                  monthly ? QVariant(3) : (chance(5) ? QVariant(int(1 + random() % 12)) : QVariant()), n);
            if (!chance(4)) number += chance(8) ? 2 + int(random() % 4) : 1;  // a doubled number, or a gap
        }
        // Around the sequence: corrections, another year and month, and texts of older files.
        for (int i = 0; i < 20; ++i) {
            // These rows reuse low numbers, but their type, year or month belongs to another
            // sequence, so they must change nothing in the proposals.
            store(QStringLiteral("KOREKTA"), stored_day(int(random() % 365)), 2026, monthly ? QVariant(3) : QVariant(), i + 1);
            store(QStringLiteral("VAT"), stored_day(int(random() % 365)), 2025, QVariant(), i + 1);
            if (monthly) store(QStringLiteral("VAT"), stored_day(100 + int(random() % 30)), 2026, 4, i + 1);
        }
        for (int i = 0; i < 6; ++i) {
            // Reaches a little past the end of the sequence, so a text may fill a gap, repeat a
            // held number or extend the highest one.
            const int n = int(random() % (number + 3)) + 1;
            const QString text = NumberingService::format_number(s, n, QDate(2026, 3, 1));
            // Two of the six draws can give the same text; the second is left out.
            if (db().scalar(QStringLiteral("SELECT 1 FROM invoices WHERE number = ?"), {text}).isValid()) continue;
            db().exec(QStringLiteral("INSERT INTO invoices (number, category, type, date_issue, total_net, total_gross) "
                                     "VALUES (?, 'SALES', 'VAT', ?, 0, 0)"),
                      {text, chance(20) ? QVariant() : stored_day(monthly ? 59 + int(random() % 31) : int(random() % 365))});
        }
        // Twelve dates are tried on the same rows, so early dates, late dates and refusals can
        // meet one set of gaps.
        for (int d = 0; d < 12; ++d) {
            const QDate date = monthly ? QDate(2026, 3, 1 + int(random() % 31)) : QDate(2026, 1, 1).addDays(int(random() % 365));
            const std::optional<long long> expected = rule_on_every_row(db(), s, date);
            std::optional<long long> proposed;
            // A refusal leaves the proposal empty, which equals the nullopt the rule returns for
            // it.
            try {
                proposed = NumberingService(db()).find_potential_number(s, date);
            } catch (const NumberingException &) {
            }
            EXPECT_EQ(proposed, expected) << "trial " << trial << ", " << held_count << " held, " << date.toString().toStdString();
        }
    }
}

// A free position is not enough when another document already bears the text it would get. The
// corrections hold positions 1 and 2 of their own sequence, yet their texts take 2 and 4 away from
// the invoices.
TEST_F(NumberingTest, ANumberWhoseTextAnotherSequenceBearsIsPassedOver) {
    // Corrections written with the invoices' own template hold "2/2026" and "4/2026".
    held(InvoiceType::VAT, 1, day(2026, 3, 5));
    held(InvoiceType::VAT, 3, day(2026, 3, 10));
    test::NewInvoice fields;
    fields.type = InvoiceType::KOREKTA;
    fields.date_issue = day(2026, 3, 6);
    fields.sequence_number = 1;
    test::add_invoice(db(), fields, {}, QStringLiteral("2/2026"));
    fields.sequence_number = 2;
    test::add_invoice(db(), fields, {}, QStringLiteral("4/2026"));
    NumberingService svc(db());
    // March 6 fits between numbers 1 and 3, but 2 is taken by its text. It is also earlier than
    // number 3, yet not refused: the highest taken number is 4, from the correction of March 6, so
    // 5 may follow on that day.
    EXPECT_EQ(svc.find_potential_number(setting(InvoiceType::VAT), QDate(2026, 3, 6)), 5);
    EXPECT_EQ(svc.find_potential_number(setting(InvoiceType::VAT), QDate(2026, 3, 12)), 5);
}
