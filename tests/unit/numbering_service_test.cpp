#include "database/database.h"
#include "logic/clock.h"
#include "logic/numbering_service.h"
#include "support/invoice_fixtures.h"
#include "support/test_env.h"

#include <QLoggingCategory>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace tarvalo;
using tarvalo::test::add_invoice;
using tarvalo::test::day;

namespace {
class NumberingTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_database();
        db_.emplace(get_db());
    }
    Session &db() { return *db_; }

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
        test::NewInvoice fields;
        fields.type = type;
        fields.date_issue = date;
        fields.sequence_number = number;
        fields.sequence_month = month;
        add_invoice(db(), fields);
    }

    QString refusal(const NumberingSetting &s, const QDate &date) {
        try {
            NumberingService(db()).find_potential_number(s, date);
        } catch (const NumberingException &e) {
            return e.message();
        }
        return QStringLiteral("(no refusal)");
    }

    std::unique_ptr<test::TempDataDir> dir_;
    std::optional<Session> db_;
};
}  // namespace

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
    EXPECT_EQ(svc.find_potential_number(s, QDate(2026, 3, 10)), 1);
    EXPECT_EQ(svc.find_potential_number(s, QDate(2026, 3, 11)), 5);
}

TEST_F(NumberingTest, PeriodsRestartTheSequence) {
    held(InvoiceType::VAT, 7, day(2025, 12, 30));
    held(InvoiceType::VAT, 3, day(2026, 3, 31), 3);
    NumberingService svc(db());
    // Yearly: the first invoice of 2026 (the March one counts in 2026 too).
    EXPECT_EQ(svc.find_potential_number(setting(InvoiceType::VAT), QDate(2027, 1, 2)), 1);
    EXPECT_EQ(svc.find_potential_number(setting(InvoiceType::VAT), QDate(2026, 4, 1)), 4);
    EXPECT_EQ(svc.find_potential_number(setting(InvoiceType::VAT), QDate(2025, 12, 31)), 8);
    // Monthly: only invoices of the same month count.
    const auto monthly = setting(InvoiceType::VAT, PeriodType::MONTHLY);
    EXPECT_EQ(svc.find_potential_number(monthly, QDate(2026, 4, 1)), 1);
    // Within March the free numbers below 3 are bounded by its date.
    EXPECT_EQ(svc.find_potential_number(monthly, QDate(2026, 3, 31)), 1);
}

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
    EXPECT_EQ(svc.find_potential_number(purchase, QDate(2026, 2, 11)), 1);
}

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

    const auto parts = NumberingService::get_number_parts(
        setting(InvoiceType::VAT, PeriodType::MONTHLY, QStringLiteral("FV/{mm}/{nr}/{rok}")), d);
    EXPECT_EQ(parts.first, QStringLiteral("FV/02/"));
    EXPECT_EQ(parts.second, QStringLiteral("/2026"));
    const auto no_nr = NumberingService::get_number_parts(setting(InvoiceType::VAT, PeriodType::YEARLY, QStringLiteral("A/{rok}")), d);
    EXPECT_EQ(no_nr.first, QStringLiteral("A/2026"));
    EXPECT_EQ(no_nr.second, QString());
}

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
    db().rollback();
    EXPECT_TRUE(db().select<NumberingSetting>().empty());
    NumberingService(db()).get_or_create_config(InvoiceCategory::SALES, InvoiceType::VAT);
    db().commit();
    Session other = get_db();
    EXPECT_EQ(other.select<NumberingSetting>().size(), 1u);
}

TEST_F(NumberingTest, ExistingSettingIsUsedAsStored) {
    NumberingSetting s = setting(InvoiceType::VAT, PeriodType::MONTHLY, QStringLiteral("FV/{nr}/{mm}/{rok}"));
    db().insert(s);
    db().commit();
    EXPECT_EQ(NumberingService(db()).get_or_create_config(InvoiceCategory::SALES, InvoiceType::VAT).template_,
              QStringLiteral("FV/{nr}/{mm}/{rok}"));
}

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
    EXPECT_FALSE(inv.sequence_month.has_value());

    // Under monthly numbering the month is stored too.
    NumberingSetting monthly = setting(InvoiceType::KOREKTA, PeriodType::MONTHLY, QStringLiteral("K/{nr}/{mm}/{rok}"));
    db().insert(monthly);
    Invoice corr;
    corr.category = InvoiceCategory::SALES;
    corr.type = InvoiceType::KOREKTA;
    corr.date_issue = QDateTime(today, QTime(9, 0));
    EXPECT_EQ(svc.apply_numbering(corr, 5),
              QStringLiteral("K/5/%1/%2").arg(today.month(), 2, 10, QLatin1Char('0')).arg(today.year()));
    EXPECT_EQ(corr.sequence_month, today.month());
}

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
    EXPECT_FALSE(inv.sequence_number.has_value());

    // A future date is refused before any number is looked at.
    inv.date_issue = QDateTime(QDate(today.year() + 1, 1, 1), QTime(9, 0));
    EXPECT_THROW(svc.apply_numbering(inv, 9), NumberingException);

    Invoice incomplete;
    incomplete.category.reset();
    EXPECT_THROW(svc.apply_numbering(incomplete), std::invalid_argument);
}

namespace {
// The numbering messages logged while `body` runs.
QStringList logged_during(const std::function<void()> &body) {
    static QStringList *sink = nullptr;
    QStringList lines;
    sink = &lines;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
        if (type == QtInfoMsg && ctx.category && QLatin1String(ctx.category) == QLatin1String("numbering_service")) {
            sink->append(msg);
        }
    });
    body();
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
        int expected;
    };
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

TEST_F(NumberingTest, ForcedNumbersBelowOneDoNotBecomeProposals) {
    held(InvoiceType::VAT, -2, day(2026, 3, 1));
    held(InvoiceType::VAT, 3, day(2026, 3, 10));
    EXPECT_EQ(NumberingService(db()).find_potential_number(setting(InvoiceType::VAT), QDate(2026, 3, 5)), 1);
    held(InvoiceType::VAT, 0, day(2026, 3, 2));
    held(InvoiceType::VAT, 1, day(2026, 3, 3));
    EXPECT_EQ(NumberingService(db()).find_potential_number(setting(InvoiceType::VAT), QDate(2026, 3, 5)), 2);
}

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
