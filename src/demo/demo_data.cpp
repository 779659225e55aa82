/*
 * Fills an empty database with one invented company, from its settings and products through
 * contractors and monthly dues to invoices, inside a single write transaction. One random
 * generator, seeded from the options, is passed through all steps, so adding, removing or
 * reordering a draw changes everything drawn after it. The set of NIPs is shared in the same way,
 * to keep contractors distinct from each other and from the company. A summary is filled along the
 * way and returned after the commit.
 */
#include "demo/demo_data.h"

#include "database/models.h"
#include "demo/demo_catalog.h"
#include "demo/demo_invoices.h"
#include "logic/money.h"
#include "logic/password_hash.h"
#include "settlements/settlement_entries.h"
#include "settlements/settlement_payment.h"

#include <QSet>

namespace tarvalo::demo {

namespace {

// Contractors of one kind, stored; NIPs are unique in the file.
template <class Make>
std::vector<Contractor> store_contractors(Session &s, int count, QSet<QString> &nips, Make make) {
    // A contractor whose NIP is already taken is dropped and drawn again, so the result has
    // exactly count entries. Those without a NIP are always accepted. The loop ends only if make()
    // keeps producing new NIPs or none at all.
    std::vector<Contractor> out;
    while (int(out.size()) < count) {
        Contractor c = make();
        if (!c.nip.isEmpty()) {
            if (nips.contains(c.nip)) continue;
            nips.insert(c.nip);
        }
        s.insert(c);
        out.push_back(c);
    }
    return out;
}

void store_products(Session &s, const Catalog &catalog, DemoSummary &summary) {
    int n = 0;
    for (const CatalogLine &l : catalog.domestic) {
        Product p;
        p.name = l.name;
        // Numbers follow the catalogue's order: the first line gets P-001, the twelfth P-012.
        p.sku = QStringLiteral("P-%1").arg(++n, 3, 10, QLatin1Char('0'));
        p.pkwiu = l.pkwiu;
        p.gtu = l.gtu;
        p.unit = l.unit;
        p.net_price = l.net_price;
        // For the laptop at 3899.00 net and 23%, gross is 4795.77 and the purchase price, at 70%
        // of net, is 2729.30.
        p.gross_price = round_money(l.net_price * (1.0 + l.vat_rate));
        p.purchase_net_price = round_money(l.net_price * 0.7);
        p.vat_rate = l.vat_rate;
        p.vat_rate_name = l.vat_rate_name;
        s.insert(p);
        ++summary.products;
    }
}

void store_numbering(Session &s, CompanyKind kind) {
    // The VAT payer numbers its sales by month, the others by year (the default).
    if (kind != CompanyKind::VatPayer) return;
    NumberingSetting n;
    n.invoice_category = InvoiceCategory::SALES;
    n.invoice_type = InvoiceType::VAT;
    n.period_type = PeriodType::MONTHLY;
    // Month and year are part of the text because a count kept per month reaches the same number
    // again in another month.
    n.template_ = QStringLiteral("FV/{nr}/{miesiac}/{rok}");
    s.insert(n);
}

// The name decides the address: one containing "Skarbowy" gets the tax office's, any other the
// second one. Renaming the tax office in store_manual_entries() must keep that word.
Contractor office(const QString &name, DemoRandom &r) {
    Contractor c;
    c.name = name;
    c.nip = polish_nip(r);
    c.address = name.contains(QLatin1String("Skarbowy")) ? QStringLiteral("ul. Wiślna 7") : QStringLiteral("ul. Pędzichów 27");
    c.city = QStringLiteral("Kraków");
    c.postal_code = name.contains(QLatin1String("Skarbowy")) ? QStringLiteral("31-007") : QStringLiteral("31-080");
    c.is_vat_payer = false;
    return c;
}

// The monthly taxes and social insurance, as the user enters them on the
// settlements screen, paid on their deadline (the last ones still open).
void store_manual_entries(Session &s, const DemoWorld &w, DemoRandom &r, QSet<QString> &nips, DemoSummary &summary) {
    const QString tax_office = QStringLiteral("Pierwszy Urząd Skarbowy Kraków");
    const QString insurance = QStringLiteral("Zakład Ubezpieczeń Społecznych");
    for (const QString &name : {tax_office, insurance}) {
        // A count of one still goes through store_contractors(), so that an office's NIP is
        // checked against those already used.
        store_contractors(s, 1, nips, [&] { return office(name, r); });
    }
    // Drawn once before the loop, so each office keeps the same account in every month.
    const QString tax_account = polish_account(r);
    const QString insurance_account = polish_account(r);
    for (QDate month(w.first_day.year(), w.first_day.month(), 1); month <= w.last_day; month = month.addMonths(1)) {
        const QString period = month.toString(QStringLiteral("MM/yyyy"));
        // Dues fall in the month after the period: December's are due on 20 and 25 January of the
        // next year, and addMonths() carries the year over.
        const QDate next = month.addMonths(1);
        std::vector<ManualEntry> entries;
        if (w.kind != CompanyKind::Exempt) {
            entries.push_back({QStringLiteral("Podatek"), tax_office, QStringLiteral("VAT-7 %1").arg(period), tax_account,
                               QDate(next.year(), next.month(), 25), double(r.between(800, 6500)), {}});
        }
        const QString income = w.kind == CompanyKind::LumpSum ? QStringLiteral("Ryczałt %1") : QStringLiteral("Zaliczka PIT %1");
        entries.push_back({QStringLiteral("Podatek"), tax_office, income.arg(period), tax_account,
                           QDate(next.year(), next.month(), 20), double(r.between(300, 4000)), {}});
        entries.push_back({QStringLiteral("Inne"), insurance, QStringLiteral("Składki ZUS %1").arg(period), insurance_account,
                           QDate(next.year(), next.month(), 20), double(r.between(1600, 1950)) + 0.73, {}});
        for (ManualEntry &e : entries) {
            // Entered 3 to 12 days before the deadline, but not after the last day of the data.
            // With data ending on 18 December, November's VAT, due on the 25th, is entered on the
            // 18th at the latest.
            e.entered = QDateTime(std::min(e.deadline.addDays(-r.between(3, 12)), w.last_day), QTime(9, r.between(0, 59)));
            if (e.entered.date() > w.last_day) continue;
            const qint64 id = add_manual_entry(s, e);
            ++summary.manual_entries;
            // Only dues whose deadline lies within the data are paid, 0 to 3 days early. As entry
            // comes at least 3 days before the deadline, a payment never precedes its entry: due
            // on the 20th, entered by the 17th, paid from the 17th on.
            if (e.deadline <= w.last_day) {
                register_thread_payment(s, id, format_money(e.amount), e.deadline.addDays(-r.between(0, 3)));
                ++summary.payments;
            }
        }
    }
}

void store_admin(Session &s, const DemoOptions &o) {
    if (o.admin_password.isEmpty()) return;
    User u;
    u.username = o.admin_user;
    // Only the hash goes into the record; the password itself is not stored.
    u.password_hash = hash_password(o.admin_password);
    u.perm_send_ksef = u.perm_receive_ksef = u.perm_settlements = u.perm_declarations = u.perm_settings = true;
    s.insert(u);
}

}  // namespace

// write_demo_data() does not call this itself, so the caller has to ask first and go on only when
// the answer is empty.
QString demo_data_refusal(Session &s) {
    const int invoices = s.scalar(QStringLiteral("SELECT count(*) FROM invoices")).toInt();
    const int others = s.scalar(QStringLiteral("SELECT (SELECT count(*) FROM company_config) + "
                                               "(SELECT count(*) FROM contractors) + (SELECT count(*) FROM products)"))
                           .toInt();
    // Invoices are tested before the other tables, so a file holding both gets the message that
    // states their number.
    if (invoices > 0) {
        return QStringLiteral("Baza danych %1 zawiera już faktury (%2). Dane demonstracyjne nie zostały zapisane, "
                              "aby niczego nie nadpisać.")
            .arg(s.path())
            .arg(invoices);
    }
    if (others > 0) {
        return QStringLiteral("Baza danych %1 zawiera już dane firmy, kontrahentów lub produktów. Dane demonstracyjne "
                              "nie zostały zapisane, aby niczego nie nadpisać.")
            .arg(s.path());
    }
    return {};
}

DemoSummary write_demo_data(Session &s, const DemoOptions &o) {
    // Rejected before the transaction opens. Zero is accepted and still gives a company with
    // products, contractors and monthly dues.
    if (o.invoices < 0) throw std::invalid_argument("invoices < 0");
    DemoRandom r(o.seed);
    DemoSummary summary;
    DemoWorld w;
    w.kind = o.kind;
    w.last_day = o.end_date;
    w.first_day = QDate(o.end_date.year() - 3, 1, 1);
    summary.first_day = w.first_day;
    summary.last_day = w.last_day;

    s.begin_write();
    w.company = demo_company(o.kind, r, w.first_day);
    s.insert(w.company);
    store_numbering(s, o.kind);
    store_admin(s, o);
    store_products(s, demo_catalog(o.kind), summary);

    // Starts with the company's own NIP, so no contractor can be given the same one.
    QSet<QString> nips{w.company.nip};
    const int n = o.invoices;
    // Contractor numbers grow with the invoices up to a cap, using integer division: 2000 invoices
    // give 48 firms, 26 persons, 7 EU firms and 13 suppliers. The cap of 600 firms is reached at
    // 35100 invoices.
    w.firms = store_contractors(s, std::min(600, 15 + n / 60), nips, [&] { return polish_firm(r); });
    w.persons = store_contractors(s, std::min(400, 10 + n / 120), nips, [&] { return polish_person(r); });
    if (o.kind != CompanyKind::Exempt) {
        w.eu_firms = store_contractors(s, std::min(12, 3 + n / 500), nips, [&] { return eu_firm(r); });
        w.eu_suppliers = store_contractors(s, 2, nips, [&] { return eu_firm(r); });
    }
    w.suppliers = store_contractors(s, std::min(60, 8 + n / 400), nips, [&] { return polish_firm(r); });
    store_manual_entries(s, w, r, nips, summary);
    // Counted in the table rather than from the lists, so the two offices stored with the manual
    // entries are included: 98 for a VAT payer with 2000 invoices.
    summary.contractors = s.scalar(QStringLiteral("SELECT count(*) FROM contractors")).toInt();
    write_demo_invoices(s, w, r, n, summary);
    // The only commit; an exception in any step above leaves the function before reaching it.
    s.commit();
    return summary;
}

}  // namespace tarvalo::demo
