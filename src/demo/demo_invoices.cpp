/*
 * Fills the demo database with sales invoices, purchase invoices and their corrections, in order
 * of date. The run spreads the ordinary documents over the period, and each of them may queue a
 * correction for a later day; before the next document is written, the corrections due by its day
 * are taken from the queue. Working in date order lets the number counters be kept in memory and
 * still rise with the dates. Every choice is drawn from one shared DemoRandom, so adding, removing
 * or reordering a draw changes all the data that follows for the same seed.
 */
#include "demo/demo_invoices.h"

#include "database/bulk_insert.h"
#include "demo/demo_catalog.h"
#include "invoicing/invoice_load.h"
#include "invoicing/invoice_numbering.h"
#include "invoicing/invoice_save.h"
#include "logic/money.h"
#include "logic/numbering_service.h"
#include "settlements/settlement_payment.h"
#include "settlements/settlement_thread.h"

#include <cmath>
#include <queue>

namespace tarvalo::demo {

namespace {

// Gives the Sunday from which the movable holidays are counted. For 2024, h is 4, l is 5 and m is
// 0, so 4 + 5 + 114 = 123, which gives month 3 and day 30 + 1: 31 March.
QDate easter_sunday(int year) {
    // The Gregorian computus (anonymous algorithm).
    const int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7, m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

// Days the NBP publishes no table: weekends and Polish public holidays.
bool nbp_working_day(const QDate &d) {
    if (d.dayOfWeek() > 5) return false;
    static const int fixed[][2] = {{1, 1}, {1, 6}, {5, 1}, {5, 3}, {8, 15}, {11, 1}, {11, 11}, {12, 25}, {12, 26}};
    for (const auto &md : fixed) {
        if (d.month() == md[0] && d.day() == md[1]) return false;
    }
    if (d.month() == 12 && d.day() == 24 && d.year() >= 2025) return false;  // a holiday since 2025
    const QDate easter = easter_sunday(d.year());
    // Easter Sunday itself needs no test, as weekends are already out. For 2024 the two days are 1
    // April and 30 May.
    return d != easter.addDays(1) && d != easter.addDays(60);  // Easter Monday, Corpus Christi
}

QDate previous_working_day(QDate d) {
    // Steps back before the first test, so the result is strictly earlier than the given day even
    // when that is a working day itself. A Monday gives the Friday before, unless that was a
    // holiday.
    do d = d.addDays(-1);
    while (!nbp_working_day(d));
    return d;
}

// Documents are made on working days: Saturday's on Friday, Sunday's on Monday.
QDate working_day(const QDate &d) {
    // Moves a day by one at most and never changes the order of two days, so a rising series of
    // days stays in order. The result can fall just outside the data's period, which base_day
    // corrects.
    if (d.dayOfWeek() == 6) return d.addDays(-1);
    if (d.dayOfWeek() == 7) return d.addDays(1);
    return d;
}

QDate earlier(const QDate &a, const QDate &b) { return a < b ? a : b; }

const QStringList &notes() {
    static const QStringList v{QStringLiteral("Dziękujemy za współpracę."),
                               QStringLiteral("Towar odebrano osobiście."),
                               QStringLiteral("Zgodnie z umową ramową."),
                               QStringLiteral("Prosimy o terminową wpłatę.")};
    return v;
}

// A correction waiting for its day.
struct Pending {
    QDate day;
    // Running number of the queue entry. It settles ties between corrections of the same day, so
    // the order they are written in, and with it their numbers, does not depend on the heap's
    // internals.
    quint64 order = 0;
    qint64 parent_id = 0;
    InvoiceCategory category = InvoiceCategory::SALES;
    int level = 1;  // 1: of an invoice, 2: of a correction
    // Used through std::greater, which turns the priority queue round: the earliest day is on top,
    // and within a day the entry queued first.
    bool operator>(const Pending &o) const { return day != o.day ? day > o.day : order > o.order; }
};

enum class Buyer { Firm, Person, Eu };

// Holds the state of one run: templates, counters, queue and insert statements. It keeps
// references to the session, world, random source and summary, which must all outlive it.
class Writer {
public:
    Writer(Session &s, const DemoWorld &w, DemoRandom &r, DemoSummary &summary)
        : s_(s), w_(w), r_(r), summary_(summary), catalog_(demo_catalog(w.kind)), invoices_(s), items_(s), parts_(s), payments_(s) {
        // Drafts are loaded once and copied for each document, which spares a load per invoice.
        // Whatever depends on the day must therefore be set again on the copy.
        sale_template_ = load_invoice_draft(s, DraftMode::New, InvoiceCategory::SALES).draft;
        purchase_template_ = load_invoice_draft(s, DraftMode::New, InvoiceCategory::PURCHASE).draft;
        sales_setting_ = numbering_setting_for(s, InvoiceCategory::SALES, InvoiceType::VAT);
        correction_setting_ = numbering_setting_for(s, InvoiceCategory::SALES, InvoiceType::KOREKTA);
        // The map points into the world's own vectors, so these must not grow or be reassigned
        // while the writer lives.
        for (const auto *list : {&w.firms, &w.persons, &w.eu_firms, &w.suppliers, &w.eu_suppliers}) {
            for (const Contractor &c : *list) contractors_.insert(c.id, &c);
        }
    }

    // Splits the count before writing anything. For 2000 documents, 80 are corrections, 16 of them
    // corrections of corrections and 64 of invoices, which leaves 1920 ordinary ones. Below 20
    // documents there are no corrections at all.
    void run(int count) {
        const int corrections = count >= 20 ? count * 4 / 100 : 0;
        level2_left_ = corrections / 5;
        level1_left_ = corrections - level2_left_;
        level1_unwritten_ = level1_left_;
        base_left_ = count - corrections;
        const int base = base_left_;
        price_scale_ = exempt_price_scale(base);
        for (int i = 0; i < base; ++i) {
            // Corrections due on or before this day go first, so the payments and numbers of
            // earlier days are in place. After the loop the queue is emptied in full, including
            // entries that the last corrections add themselves.
            const QDate day = base_day(i, base);
            while (!pending_.empty() && pending_.top().day <= day) write_next_pending();
            write_base(day);
        }
        while (!pending_.empty()) write_next_pending();
    }

private:
    // More documents as the years go by (the business grows to twice its first size).
    QDate base_day(int i, int count) const {
        // The density of documents grows as 1 + g*t over the period, with t from 0 to 1. The
        // number up to t is then t + g*t*t/2, and solving that for t gives the square root below.
        // Half way through the documents u is 0.75 and t is about 0.58, so the first half of them
        // takes 58% of the time.
        const double g = 1.0;
        const double u = (i + 0.5) / count * (1.0 + g / 2.0);
        const double t = (-1.0 + std::sqrt(1.0 + 2.0 * g * u)) / g;
        const qint64 days = w_.first_day.daysTo(w_.last_day) + 1;
        QDate d = working_day(w_.first_day.addDays(qint64(t * days)));
        // The shift off a weekend may have left the period: a first day that is a Saturday would
        // become the Friday before it.
        if (d < w_.first_day) d = w_.first_day;
        if (d > w_.last_day) d = w_.last_day;
        return d;
    }

    // How many of a line one invoice carries; `mean_quantity` is what it gives on average.
    QString draw_quantity(const CatalogLine &l) {
        if (l.subscription) return QStringLiteral("1");
        // Half units from 1 to 30.
        if (l.fractional) return QString::number(r_.between(2, 60) / 2.0);
        if (l.net_price >= 1000.0) return QString::number(r_.chance(0.75) ? 1 : r_.between(2, 3));
        return QString::number(r_.chance(0.6) ? 1 : r_.between(2, 12));
    }
    // Must follow draw_quantity branch by branch, since exempt_price_scale estimates turnover from
    // it. Halves of 2 to 60 average 15.5, dear goods 0.75 + 0.25 * 2.5 = 1.375 and the rest 0.6 +
    // 0.4 * 7 = 3.4.
    static double mean_quantity(const CatalogLine &l) {
        if (l.subscription) return 1.0;
        if (l.fractional) return 15.5;
        if (l.net_price >= 1000.0) return 0.75 + 0.25 * 2.5;
        return 0.6 + 0.4 * 7.0;
    }
    // Comes to 2.125 and mirrors the draw in write_base. It is an upper estimate, because
    // add_lines drops a catalogue line picked twice.
    static constexpr double kMeanLines = 0.55 + 0.45 * 3.5;  // 1, or 2 to 5 lines

    // A VAT-exempt taxpayer stays under the yearly limit: in its busiest (last)
    // year its sales come to about 150,000 zł, whatever the number of invoices
    // (many invoices make a shop of many small sales).
    double exempt_price_scale(int base) const {
        if (w_.kind != CompanyKind::Exempt) return 1.0;
        // At least one year, so that the start of the last year is not negative on the curve. With
        // exactly one year the share below is 1.
        const double years = std::max(1.0, (w_.first_day.daysTo(w_.last_day) + 1) / 365.25);
        const double a = 1.0 - 1.0 / years;  // the last year's start on the growth curve of base_day
        // The part of the growth curve that lies in the last year. Over four years a is 0.75 and
        // the share is (0.25 + 0.21875) / 1.5 = 0.3125, more than an even quarter because business
        // grows.
        const double last_year_share = ((1.0 - a) + (1.0 - a * a) / 2.0) / 1.5;
        const double sales = base * (1.0 - purchase_share()) * last_year_share;
        double line_value = 0.0;
        for (const CatalogLine &l : catalog_.domestic) line_value += l.net_price * (1.0 + l.vat_rate) * mean_quantity(l);
        line_value /= double(catalog_.domestic.size());
        // Uses the price rise of add_lines at its highest, the end of the period.
        const double typical_sale = kMeanLines * line_value * (1.0 + 0.04 * years);
        // With 1920 documents, a quarter of them purchases, and a share of 0.3125, the last year
        // has 450 sales, so each may average about 333 zł. The cap at 1 means that prices are only
        // ever lowered: a small file simply stays under the limit.
        return std::min(1.0, 150000.0 / (sales * typical_sale));
    }

    // The chance that an ordinary document is a purchase. Both write_base and the turnover
    // estimate read it from here, so the two cannot drift apart.
    double purchase_share() const {
        switch (w_.kind) {
            case CompanyKind::VatPayer: return 0.36;
            case CompanyKind::LumpSum: return 0.22;
            case CompanyKind::Exempt: return 0.25;
        }
        return 0.3;
    }

    // Counts in memory instead of asking the database for the last number, which is right only
    // because the file starts without invoices and this writer is the one adding them. Calls must
    // come in date order for numbers to rise with dates.
    NumberProposal next_number(const NumberingSetting &setting, const QDate &day) {
        const bool monthly = setting.period_type.value_or(PeriodType::YEARLY) == PeriodType::MONTHLY;
        // One counter per setting and period. Yearly numbering, also assumed when the setting has
        // no period, uses month 0, so all months share a counter; monthly numbering starts again
        // at 1 each month.
        const QString key = QStringLiteral("%1/%2/%3").arg(setting.id).arg(day.year()).arg(monthly ? day.month() : 0);
        const int n = ++sequences_[key];
        NumberProposal p;
        p.number = NumberingService::format_number(setting, n, day);
        p.sequence_number = n;
        p.sequence_year = day.year();
        if (monthly) p.sequence_month = day.month();
        return p;
    }

    // The supplier's own numbering, one pattern per supplier.
    QString supplier_number(const Contractor &c, const QDate &day, bool correction) {
        // Invoices and corrections of a supplier are counted apart, and each count restarts with
        // the year, even in the patterns that show a month. The first invoice of supplier 5 in
        // March 2024 has 5 % 4 = 1 and becomes F/2024/03/0001.
        const QString key = QStringLiteral("%1/%2/%3").arg(c.id).arg(day.year()).arg(correction ? 1 : 0);
        const int n = ++supplier_numbers_[key];
        const QString mm = QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0'));
        if (correction) return QStringLiteral("KOR/%1/%2").arg(n).arg(day.year());
        switch (c.id % 4) {
            case 0: return QStringLiteral("FV/%1/%2").arg(n).arg(day.year());
            case 1: return QStringLiteral("F/%1/%2/%3").arg(day.year()).arg(mm).arg(n, 4, 10, QLatin1Char('0'));
            case 2: return QStringLiteral("%1/%2/%3").arg(n).arg(mm).arg(day.year());
            default: return QStringLiteral("FS %1/%2").arg(n).arg(day.year() % 100);
        }
    }

    QString supplier_account(const Contractor &c) {
        auto it = supplier_accounts_.find(c.id);
        // The account is drawn at the supplier's first invoice and kept, so later invoices of the
        // same supplier show the same one.
        if (it == supplier_accounts_.end()) it = supplier_accounts_.insert(c.id, polish_account(r_));
        return *it;
    }

    Buyer pick_buyer() {
        // One draw is compared with cumulative limits: a VAT payer sells to firms in 76% of cases,
        // to persons in 16% and to EU firms in 8%. An exempt taxpayer has no EU buyers.
        const double u = r_.unit();
        switch (w_.kind) {
            case CompanyKind::VatPayer: return u < 0.76 ? Buyer::Firm : u < 0.92 ? Buyer::Person : Buyer::Eu;
            case CompanyKind::LumpSum: return u < 0.72 ? Buyer::Firm : u < 0.88 ? Buyer::Person : Buyer::Eu;
            case CompanyKind::Exempt: return u < 0.2 ? Buyer::Firm : Buyer::Person;
        }
        return Buyer::Firm;
    }

    // The list must not be empty, as there would be no index to give. The reference points into
    // the world, so it stays good after the call.
    const Contractor &pick_from(const std::vector<Contractor> &list) { return list[size_t(r_.skewed(int(list.size())))]; }

    // Adds at most `count` lines: a catalogue line drawn a second time is skipped and not
    // replaced. The catalogue prices are in złoty, so `currency_rate` must be 1 for a document in
    // that currency, and the draft's issue date and gross_prices must be set beforehand.
    void add_lines(InvoiceDraft &d, const std::vector<CatalogLine> &lines, int count, double currency_rate) {
        std::vector<int> used;
        const double years = w_.first_day.daysTo(d.date_issue) / 365.25;
        const double price_level = (1.0 + 0.04 * years) * price_scale_;
        for (int n = 0; n < count; ++n) {
            int index = r_.between(0, int(lines.size()) - 1);
            if (std::find(used.begin(), used.end(), index) != used.end()) continue;
            used.push_back(index);
            const CatalogLine &l = lines[size_t(index)];
            DraftItem item;
            item.name = l.name;
            item.unit = l.unit;
            item.pkwiu = l.pkwiu;
            item.gtu = l.gtu;
            item.vat_rate = l.vat_rate;
            item.vat_rate_name = l.vat_rate_name;
            if (d.lump_sum) item.lump_sum_rate = l.lump_sum_rate;
            if (l.subscription) {
                item.quantity = QStringLiteral("1");
                d.use_period = true;
                // The period is the whole month before the issue date: an invoice of 15 March 2024
                // covers 1 to 29 February. It belongs to the document, so one subscription line
                // sets it for all lines.
                d.period_start = QDate(d.date_issue.year(), d.date_issue.month(), 1).addMonths(-1);
                d.period_end = d.period_start.addMonths(1).addDays(-1);
            } else {
                item.quantity = draw_quantity(l);
            }
            // A line of 1000 zł two years into the data, unscaled and at a rate of 4.25, costs
            // 1000 * 1.08 / 4.25 = 254.12 euro.
            double price = l.net_price * price_level / currency_rate;
            // The catalogue holds net prices; at 23% a net 100 is entered as 123.
            if (d.gross_prices) price *= 1.0 + l.vat_rate;
            item.price = format_money(price);
            d.items.push_back(item);
        }
    }

    // Has to run before add_lines, which divides by the rate set here. It also replaces the
    // currency date that write_base first set to the document's day.
    void set_currency(InvoiceDraft &d, const QDate &sale_day) {
        const DemoRate rate = demo_eur_rate(sale_day);
        d.currency = QStringLiteral("EUR");
        d.currency_rate = format_money(rate.rate, 4);
        d.currency_date = rate.table_day;
        d.currency_table_number = rate.table;
    }

    // One payment row holding the gross total, or (now and then) a part paid at
    // once and the rest by transfer; `method` is the single row's method.
    void set_payments(InvoiceDraft &d, const QString &method, int term, bool mixed) {
        // Taken from the draft's lines, so they must be final by now.
        const double gross = draft_gross_total(d);
        d.payments.clear();
        if (mixed) {
            const QString immediate = r_.chance(0.5) ? QStringLiteral("Gotówka") : QStringLiteral("Karta");
            const double first = round_money(gross * r_.between(20, 50) / 100.0);
            d.payments.push_back({immediate, format_money(first), false, d.date_issue});
            // The rest is what remains of the total, not a second percentage, so rounding cannot
            // make the two rows differ from the gross. With 1000 and a draw of 30 the rows are 300
            // and 700.
            d.payments.push_back({QStringLiteral("Przelew"), format_money(gross - first), false, d.date_issue.addDays(term)});
            return;
        }
        // Only these two methods get a later date; with the others the row is dated on the day of
        // issue.
        const bool deferred = method == QLatin1String("Przelew") || method == QLatin1String("Kredyt");
        d.payments.push_back({method, format_money(gross), false, deferred ? d.date_issue.addDays(term) : d.date_issue});
    }

    QString sale_method(Buyer b, bool &mixed) {
        mixed = false;
        // Drawn before the kind of buyer is looked at, so each call uses one number, even for EU
        // buyers, who pay by transfer anyway.
        const double u = r_.unit();
        if (b == Buyer::Person) {
            if (u < 0.35) return QStringLiteral("Gotówka");
            if (u < 0.65) return QStringLiteral("Karta");
            if (u < 0.85) return QStringLiteral("BLIK");
            return QStringLiteral("Przelew");
        }
        if (b == Buyer::Eu) return QStringLiteral("Przelew");
        // The limits add up: 4% of firms pay in two parts, the next 74% by transfer, 4% on credit,
        // and so on. The flag `mixed`, not the returned label, is what makes set_payments write
        // two rows.
        if (u < 0.04) {
            mixed = true;
            return kMixedPaymentLabel;
        }
        if (u < 0.78) return QStringLiteral("Przelew");
        if (u < 0.82) return QStringLiteral("Kredyt");
        if (u < 0.85) return QStringLiteral("Kompensata");
        if (u < 0.87) return QStringLiteral("Inne");
        if (u < 0.93) return QStringLiteral("Gotówka");
        if (u < 0.97) return QStringLiteral("Karta");
        return QStringLiteral("BLIK");
    }

    QString purchase_method() {
        const double u = r_.unit();
        if (u < 0.84) return QStringLiteral("Przelew");
        if (u < 0.91) return QStringLiteral("Karta");
        if (u < 0.96) return QStringLiteral("Gotówka");
        return QStringLiteral("Kompensata");
    }

    // Draws, stores and counts one ordinary document. The order is fixed by what each step reads:
    // currency and gross prices before lines, lines before payments, payments before the day of
    // payment, and storing before anything that needs the invoice's id.
    void write_base(const QDate &day) {
        const bool sale = !r_.chance(purchase_share());
        InvoiceDraft d = sale ? sale_template_ : purchase_template_;
        // The template's dates date from when it was loaded, so every one of them is replaced,
        // also those of an order or contract the document may not have.
        d.date_issue = d.date_sale = d.currency_date = d.order_date = d.contract_date = day;
        const Contractor *contractor = nullptr;
        QString method;
        bool mixed = false;
        // 14 and 30 stand twice to make them twice as likely as 7 or 21.
        const int term = r_.pick(std::vector<int>{7, 14, 14, 21, 30, 30});
        if (sale) {
            const Buyer b = pick_buyer();
            contractor = &pick_from(b == Buyer::Firm ? w_.firms : b == Buyer::Person ? w_.persons : w_.eu_firms);
            if (b == Buyer::Eu && r_.chance(0.85)) set_currency(d, day);
            if (b == Buyer::Person) d.gross_prices = true;
            const double rate = d.currency == QLatin1String("EUR") ? d.currency_rate.toDouble() : 1.0;
            add_lines(d, b == Buyer::Eu ? catalog_.eu : catalog_.domestic, r_.chance(0.55) ? 1 : r_.between(2, 5), rate);
            // The template's setting is kept only in the last calendar year of the data; earlier
            // sales are without it.
            d.cash_accounting = sale_template_.cash_accounting && day.year() == w_.last_day.year();
            method = sale_method(b, mixed);
            if (r_.chance(0.06)) {
                d.has_order = true;
                d.order_number = QStringLiteral("ZAM/%1/%2").arg(r_.between(1, 900)).arg(day.year());
                d.order_date = day.addDays(-r_.between(1, 20));
            }
        } else {
            const bool eu = !w_.eu_suppliers.empty() && r_.chance(0.07);
            contractor = &pick_from(eu ? w_.eu_suppliers : w_.suppliers);
            if (eu) set_currency(d, day);
            const double rate = eu ? d.currency_rate.toDouble() : 1.0;
            add_lines(d, eu ? catalog_.eu_purchases : catalog_.purchases, r_.chance(0.7) ? 1 : r_.between(2, 3), rate);
            d.number = supplier_number(*contractor, day, false);
            d.receipt_date = earlier(day.addDays(r_.between(0, 4)), w_.last_day);
            method = purchase_method();
            d.bank_account = supplier_account(*contractor);
        }
        if (d.items.empty()) return write_base(day);
        d.contractor_id = contractor->id;
        mark_special_lines(d, *contractor);
        if (r_.chance(0.04)) d.notes = notes().at(r_.between(0, int(notes().size()) - 1));
        set_payments(d, method, method == QLatin1String("Kredyt") ? 60 : term, mixed);
        if (sale) {
            // Taken only once the lines exist, because a number handed out by next_number cannot
            // be given back.
            d.proposal = next_number(sales_setting_, day);
            d.split_payment = w_.kind != CompanyKind::Exempt && contractor->country_code == QLatin1String("PL") &&
                              !contractor->is_person && d.currency == QLatin1String("PLN") &&
                              draft_gross_total(d) >= 15000.0 && has_gtu(d, QStringLiteral("GTU_06"));
        }

        // Reads the payment rows, so it follows set_payments. The draw for payment in parts is
        // made only when there is a payment to divide.
        const QDate paid_on = payment_day(d);
        const bool in_parts = paid_on.isValid() && r_.chance(0.02);
        if (paid_on.isValid() && !in_parts) {
            // An invoice to be paid in parts is stored without this mark, since its payments are
            // booked separately afterwards.
            d.paid_box = d.paid_box_by_user = true;
        }
        const Invoice stored = store(d, contractor, std::nullopt, paid_on.isValid() ? saved_at(paid_on) : saved_at(day));
        if (in_parts) pay_in_parts(stored, paid_on);
        ++(sale ? summary_.sales : summary_.purchases);

        // Draws exactly the planned number of corrections: the chance is those still to place over
        // the documents still to come, this one included. It starts at 64 in 1920 and rises to
        // certainty if as many remain as there are documents. For that base_left_ may only be
        // lowered after the draw.
        if (level1_left_ > 0 && r_.chance(double(level1_left_) / base_left_)) {
            pending_.push({earlier(day.addDays(r_.between(3, 45)), w_.last_day), order_++, stored.id, d.category, 1});
            --level1_left_;
        }
        --base_left_;
    }

    static bool has_gtu(const InvoiceDraft &d, const QString &gtu) {
        for (const DraftItem &i : d.items) {
            if (i.gtu == gtu) return true;
        }
        return false;
    }

    // Exempt lines of a VAT payer name their basis; EU services are taxed by the buyer.
    void mark_special_lines(InvoiceDraft &d, const Contractor &c) {
        // A single line is enough to mark the whole document.
        for (const DraftItem &i : d.items) {
            if (i.vat_rate_name == QLatin1String("zw") && w_.kind != CompanyKind::Exempt) {
                d.exempt = true;
                d.exemption_basis_type = QStringLiteral("USTAWA");
                d.exemption_basis = QString::fromUtf8(kTrainingExemption);
            }
            if (i.vat_rate_name == QLatin1String("np.") && c.is_vat_ue) d.reverse_charge = true;
        }
    }

    // The day a deferred payment came in; invalid when it has not (yet).
    QDate payment_day(const InvoiceDraft &d) {
        // Ends as the date of the last row that is not paid at once. A document with immediate
        // rows only has none, and so also gives an invalid day.
        QDate due;
        for (const DraftPayment &p : d.payments) {
            if (!is_immediate_payment_method(p.method)) due = p.date;
        }
        if (!due.isValid()) return {};
        const QDate issue = d.date_issue;
        // Long overdue documents are paid in 95% of cases, from the day of issue up to 12 days
        // after the due date. One issued on 1 March and due on 15 March is paid between 1 and 27
        // March.
        if (due.addDays(10) < w_.last_day) {
            if (!r_.chance(0.95)) return {};
            return earlier(issue.addDays(r_.between(0, int(issue.daysTo(due)) + 12)), w_.last_day);
        }
        // Here the due date is recent or still ahead, so only about a third are paid, and no
        // earlier than the day after issue. More than two days must have passed.
        if (issue.daysTo(w_.last_day) > 2 && r_.chance(0.35)) {
            return issue.addDays(r_.between(1, int(issue.daysTo(w_.last_day))));
        }
        return {};
    }

    QDateTime saved_at(const QDate &day) { return QDateTime(day, QTime(r_.between(8, 17), r_.between(0, 59), r_.between(0, 59))); }

    // Half of what is due first, the rest (most of the time) later, as the
    // settlements screen books them.
    void pay_in_parts(const Invoice &inv, const QDate &paid_on) {
        // A new invoice is its thread's only document: what is due is what its own rows left.
        const double due = inv.total_gross.value_or(0.0) - inv.paid_amount.value_or(0.0);
        if (due < 2.0) return;  // parts of a few grosze would not be a payment in parts
        const double first = round_money(due * 0.5);
        // Up to 14 days before the final payment, but not before the invoice: issued on 10 March
        // and paid on 20 March, the first part falls on 10 March and not 6 March.
        const QDate first_day = std::max(inv.date_issue.date(), paid_on.addDays(-14));
        register_thread_payment(s_, inv.id, format_money(first), first_day);
        ++summary_.payments;
        // The other 40% stay half paid, which gives the data some open settlements. The second
        // part is the exact remainder after rounding the first.
        if (r_.chance(0.6)) {
            register_thread_payment(s_, inv.id, format_money(due - first), paid_on);
            ++summary_.payments;
        }
    }

    // Builds the records from the draft and inserts them with the prepared statements. The invoice
    // goes first, because its items, payment parts and payments all take its id; the returned copy
    // carries that id for follow-up steps.
    Invoice store(InvoiceDraft &d, const Contractor *contractor, const std::optional<Invoice> &parent,
                  const QDateTime &saved_at) {
        NewInvoiceSources sources;
        sources.company = w_.company;
        if (contractor) sources.contractor = *contractor;
        sources.parent = parent;
        sources.saved_at = saved_at;
        InvoiceRecords records = new_invoice_records(d, sources);
        invoices_.insert(records.invoice);
        for (InvoiceItem &item : records.items) {
            item.invoice_id = records.invoice.id;
            items_.insert(item);
        }
        for (InvoicePaymentBreakdown &part : records.payment_parts) {
            part.invoice_id = records.invoice.id;
            parts_.insert(part);
        }
        for (Payment &p : records.payments) {
            p.invoice_id = records.invoice.id;
            payments_.insert(p);
        }
        return records.invoice;
    }

    // The root of the parent's thread was paid in full (no refund is owed otherwise).
    bool parent_settled(const Invoice &parent) {
        // A parent without a parent is the root itself. Otherwise one step up is enough, as
        // corrections here go no deeper than two levels.
        if (!parent.parent_id) return parent.is_paid;
        const std::optional<Invoice> root = s_.get<Invoice>(*parent.parent_id);
        return root && root->is_paid;
    }

    void write_next_pending() {
        // Copied and removed before writing, because write_correction may push a new entry, and a
        // reference to the top would not survive that.
        const Pending p = pending_.top();
        pending_.pop();
        write_correction(p);
    }

    static double price_of(const DraftItem &i) { return parse_amount(i.price); }

    // What changed, the way people correct invoices: goods returned, a discount
    // after the sale, a wrong price, a service that did not take place.
    void change_items(InvoiceDraft &d, int level) {
        // Purchases and second-level corrections only get a price change, a discount or a raised
        // price. First-level sales corrections may also return goods or cancel the service.
        const int kind = d.category == InvoiceCategory::PURCHASE || level == 2 ? r_.between(1, 2) : r_.between(0, 3);
        switch (kind) {
            case 0: {
                for (DraftItem &i : d.items) {
                    const double q = parse_amount(i.quantity);
                    // Takes the first line with a whole quantity of at least 2 and leaves at least
                    // one piece: from 5, between 1 and 4 go back. Without such a line the case
                    // falls through to the discount.
                    if (q >= 2 && q == std::floor(q)) {
                        i.quantity = QString::number(q - r_.between(1, int(q) - 1));
                        d.correction_reason = QStringLiteral("Zwrot części towaru");
                        d.correction_type = kEffectAtCorrection;
                        return;
                    }
                }
                [[fallthrough]];
            }
            case 1: {
                // One percentage for all lines: at 5%, a price of 200 becomes 190.
                const double factor = 1.0 - r_.pick(std::vector<int>{3, 5, 10}) / 100.0;
                for (DraftItem &i : d.items) i.price = format_money(price_of(i) * factor);
                d.correction_reason = level == 2 ? QStringLiteral("Korekta korekty: rabat w niewłaściwej wysokości")
                                                 : QStringLiteral("Rabat potransakcyjny");
                d.correction_type = kEffectAtCorrection;
                return;
            }
            case 2: {
                DraftItem &i = d.items[size_t(r_.between(0, int(d.items.size()) - 1))];
                // Raises one line by a tenth. Its effect goes back to the corrected invoice, so
                // write_correction does not look for a refund afterwards.
                i.price = format_money(price_of(i) * 1.1);
                d.correction_reason = level == 2 ? QStringLiteral("Korekta korekty: błędna cena po korekcie")
                                                 : QStringLiteral("Błędna cena jednostkowa");
                d.correction_type = kEffectAtCorrectedInvoice;
                return;
            }
            default:
                for (DraftItem &i : d.items) i.quantity = QStringLiteral("0");
                d.correction_reason = QStringLiteral("Usługa niewykonana - korekta do zera");
                d.correction_type = kEffectAtCorrection;
                return;
        }
    }

    void write_correction(const Pending &p) {
        // Read from the database, so the document being corrected must already be stored through
        // this session. The draft is then changed in place.
        InvoiceDraft d = load_invoice_draft(s_, DraftMode::Correction, p.category, p.parent_id).draft;
        const std::optional<Invoice> parent = s_.get<Invoice>(d.source_id);
        // Null if the draft has no contractor or the id is not in the world's lists; the record is
        // then built without one.
        const Contractor *contractor = d.contractor_id ? contractors_.value(*d.contractor_id) : nullptr;
        d.date_issue = p.day;
        if (d.category == InvoiceCategory::PURCHASE) d.receipt_date = p.day;
        if (!d.date_sale.isValid() && parent) d.date_sale = parent->date_sale.date();
        if (d.items.empty()) return;
        change_items(d, p.level);
        // Replaces any rows that came with the draft, and must follow change_items so that the
        // total is that of the corrected lines.
        d.payments = {{QStringLiteral("Przelew"), format_money(draft_gross_total(d)), false, p.day.addDays(14)}};
        if (d.category == InvoiceCategory::SALES) {
            d.proposal = next_number(correction_setting_, p.day);
        } else if (contractor) {
            d.number = supplier_number(*contractor, p.day, true);
        }
        const Invoice stored = store(d, contractor, parent, saved_at(p.day));
        ++summary_.corrections;

        // What a decreasing correction leaves overpaid goes back.
        if (d.correction_type == kEffectAtCorrection && parent && parent_settled(*parent) && r_.chance(0.7)) {
            // Loaded after storing, so the thread's balance already includes this correction.
            const std::optional<SettlementThread> thread = load_settlement_thread(s_, stored.id);
            if (thread) {
                const SettlementStatus st = thread->status();
                if (st.state == SettlementState::Refund && st.remaining < -0.01) {
                    // The remaining amount is negative here and is passed on with its sign, which
                    // books it as money going back. The date is 2 to 14 days later, but within the
                    // period.
                    register_thread_payment(s_, stored.id, format_money(st.remaining),
                                            earlier(p.day.addDays(r_.between(2, 14)), w_.last_day));
                    ++summary_.payments;
                }
            }
        }
        if (p.level == 1) {
            // The same draw as for first-level corrections, here over those not yet written, this
            // one included: 16 in 64 at first. The counter is lowered after the draw.
            if (level2_left_ > 0 && r_.chance(double(level2_left_) / level1_unwritten_)) {
                // At least a day later unless the period ends, and never earlier than the current
                // entry, so the queue keeps giving days in order.
                pending_.push({earlier(p.day.addDays(r_.between(1, 30)), w_.last_day), order_++, stored.id, p.category, 2});
                --level2_left_;
            }
            --level1_unwritten_;
        }
    }

    Session &s_;
    const DemoWorld &w_;
    DemoRandom &r_;
    DemoSummary &summary_;
    const Catalog &catalog_;
    BulkInsert<Invoice> invoices_;
    BulkInsert<InvoiceItem> items_;
    BulkInsert<InvoicePaymentBreakdown> parts_;
    BulkInsert<Payment> payments_;
    InvoiceDraft sale_template_;
    InvoiceDraft purchase_template_;
    NumberingSetting sales_setting_;
    NumberingSetting correction_setting_;
    QHash<qint64, const Contractor *> contractors_;
    // Last number given for each setting and period; a missing key counts as 0, so numbering
    // starts at 1.
    QHash<QString, int> sequences_;
    QHash<QString, int> supplier_numbers_;
    QHash<qint64, QString> supplier_accounts_;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending_;
    quint64 order_ = 0;
    // Ordinary documents still to write, the current one included until its end.
    int base_left_ = 0;
    // First-level corrections not yet queued, while level1_unwritten_ counts those not yet
    // written; they differ by what waits in the queue.
    int level1_left_ = 0;
    int level1_unwritten_ = 0;
    int level2_left_ = 0;
    double price_scale_ = 1.0;
};

}  // namespace

// Depends on the day alone and draws nothing at random, so the same day has the same rate on every
// document. The two waves keep it between 4.12 and 4.42.
DemoRate demo_eur_rate(const QDate &sale_day) {
    DemoRate out;
    // The table is that of the last working day before the sale. A sale on 2 January 2024 goes
    // back over New Year and the weekend to 29 December 2023, so the table number also bears the
    // year 2023.
    out.table_day = previous_working_day(sale_day);
    const double x = double(out.table_day.toJulianDay());
    out.rate = round_money(4.27 + 0.12 * std::sin(x / 97.0) + 0.03 * std::sin(x / 11.0), 4);
    // The table number is the count of working days from 1 January to the table's day: 2 January
    // 2024 is the first, giving 001/A/NBP/2024.
    int working_days = 0;
    for (QDate d(out.table_day.year(), 1, 1); d <= out.table_day; d = d.addDays(1)) {
        if (nbp_working_day(d)) ++working_days;
    }
    out.table = QStringLiteral("%1/A/NBP/%2").arg(working_days, 3, 10, QLatin1Char('0')).arg(out.table_day.year());
    return out;
}

// Adds to the counts already in `summary` and does not set the others to zero. It neither opens
// nor commits a transaction itself; that is left to the caller.
void write_demo_invoices(Session &s, const DemoWorld &world, DemoRandom &random, int count, DemoSummary &summary) {
    Writer(s, world, random, summary).run(count);
}

}  // namespace tarvalo::demo
