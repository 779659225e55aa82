/*
 * Builds sample companies, contractors and invoices as plain records and stores them through a
 * Session. A record is first made in memory, so a caller can still change it; inserting gives it
 * the id that later rows refer to, which is why parties go in before invoices, and invoices before
 * their items and payments. invoice_draft describes an invoice without touching the database,
 * insert_invoice works out its money and writes it, and insert_fixture_set runs both over the
 * whole list of kinds. The insert_* helpers that take a Session leave the commit to the caller,
 * except insert_fixture_set, which commits at its end. insert_one_item_invoice opens and commits a
 * session of its own.
 */
#include "support/fixtures.h"

#include "invoicing/invoice_save.h"

#include "database/database.h"
#include "database/snapshots.h"

namespace tarvalo::test {

namespace {
// Gives 10:00 local time. The unnamed namespace keeps it apart from the day() of
// invoice_fixtures.h, which has the same parameters and gives noon; including that header here
// would make the calls below ambiguous.
QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(10, 0)); }

// One share of a mixed payment. Its invoice_id stays unset until insert_invoice knows the id of
// the stored invoice.
InvoicePaymentBreakdown part(const QString &method, double amount) {
    InvoicePaymentBreakdown b;
    b.payment_method = method;
    b.amount = amount;
    return b;
}
}  // namespace

// Several values are written the way people type them: the NIP with hyphens, the account number
// with spaces, the share capital as text. The footer holds & and <...>, so output that forgets to
// escape markup shows up in a test.
CompanyConfig sample_company() {
    CompanyConfig c;
    c.company_name = QStringLiteral("Tarvalo Test Sp. z o.o.");
    c.nip = QStringLiteral("526-587-76-35");
    c.regon = QStringLiteral("123456785");
    c.address = QStringLiteral("ul. Prosta 1/2");
    c.postal_code = QStringLiteral("00-001");
    c.city = QStringLiteral("Warszawa");
    c.bank_account = QStringLiteral("PL61 1090 1014 0000 0712 1981 2874");
    c.bank_name = QStringLiteral("Bank Przykładowy S.A.");
    c.swift_code = QStringLiteral("WBKPPLPP");
    c.krs = QStringLiteral("0000123456");
    c.bdo = QStringLiteral("000012345");
    c.share_capital = QStringLiteral("5 000,00 zł");
    c.court_info = QStringLiteral("Sąd Rejonowy dla m.st. Warszawy, XII Wydział Gospodarczy KRS");
    c.footer_extra = QStringLiteral("Dziękujemy za zakupy & zapraszamy <ponownie>");
    c.default_place_of_issue = QStringLiteral("Warszawa");
    c.is_vat_payer = true;
    c.default_tax_system = TaxSystem::VAT;
    return c;
}

CompanyConfig bare_company() {
    CompanyConfig c = sample_company();
    // The chain assigns one null QString to all six fields. Address, bank details and VAT status
    // stay as in sample_company().
    c.krs = c.regon = c.bdo = c.share_capital = c.court_info = c.footer_extra = QString();
    return c;
}

// Takes its own copy, so the caller's record stays without an id; use the returned one for
// anything that refers to the stored row.
CompanyConfig insert_company(Session &s, CompanyConfig c) {
    s.insert(c);
    return c;
}

Contractor domestic_contractor() {
    Contractor c;
    c.name = QStringLiteral("Odbiorca Krajowy S.A.");
    c.nip = QStringLiteral("7740001454");
    c.address = QStringLiteral("ul. Długa 10");
    c.postal_code = QStringLiteral("80-001");
    c.city = QStringLiteral("Gdańsk");
    c.country_code = QStringLiteral("PL");
    return c;
}

// Sets the country both as a name and as a code, and leaves the NIP untouched, so code that prints
// or exports the buyer has to cope without it.
Contractor foreign_contractor_without_nip() {
    Contractor c;
    c.name = QStringLiteral("Müller Handel GmbH");
    c.address = QStringLiteral("Hauptstraße 5");
    c.postal_code = QStringLiteral("10115");
    c.city = QStringLiteral("Berlin");
    c.country = QStringLiteral("Niemcy");
    c.country_code = QStringLiteral("DE");
    c.is_vat_payer = false;
    return c;
}

Contractor insert_contractor(Session &s, Contractor c) {
    s.insert(c);
    return c;
}

// Leaves gross_value to the caller: insert_invoice computes it, insert_one_item_invoice sets it by
// hand.
InvoiceItem make_item(const QString &name, double quantity, double net_price, double vat_rate,
                      const QString &vat_rate_name) {
    InvoiceItem i;
    i.product_name = name;
    i.quantity = quantity;
    i.net_price = net_price;
    i.vat_rate = vat_rate;
    // Tests for a null string, not an empty one: an explicit "" is kept as the rate's name.
    // Otherwise the name comes from the number, 0.23 giving "23%" and 0.0 giving "0%"; four
    // significant digits hide the rounding noise of the multiplication. Rates such as "zw" and
    // "oo" are also 0.0, so they need their name passed in.
    i.vat_rate_name = vat_rate_name.isNull()
                          ? QString::number(vat_rate * 100.0, 'g', 4) + QLatin1Char('%')
                          : vat_rate_name;
    return i;
}

// The amounts run backwards from the gross: 123.00 gives a net of 100.00. `paid` may differ from
// `gross` in either direction, and is_paid is not set here even when the two are equal.
Invoice insert_one_item_invoice(const QString &number, qint64 contractor_id, double gross, double paid,
                                std::optional<qint64> parent, InvoiceCategory category, const QDateTime &issued) {
    Session s = get_db();
    Invoice inv;
    inv.number = number;
    inv.category = category;
    inv.type = parent ? InvoiceType::KOREKTA : InvoiceType::VAT;
    inv.parent_id = parent;
    inv.contractor_id = contractor_id;
    inv.date_issue = issued;
    inv.date_sale = inv.date_issue;
    inv.total_gross = gross;
    inv.total_net = gross / 1.23;
    inv.paid_amount = paid;
    // Must come before the payment and the item, which both take inv.id.
    s.insert(inv);
    if (paid != 0.0) {
        // What was paid, as a row booked on the settlements screen on the day of issue.
        Payment p;
        p.invoice_id = inv.id;
        p.payment_date = issued;
        p.amount = paid;
        s.insert(p);
    }
    InvoiceItem it = make_item(QStringLiteral("Usługa"), 1, gross / 1.23, 0.23, QStringLiteral("23%"));
    it.invoice_id = inv.id;
    // Takes the given gross as it is instead of multiplying the net back by 1.23, so item and
    // invoice total agree to the last bit.
    it.gross_value = gross;
    s.insert(it);
    s.commit();
    return inv;
}

// The order matters: insert_fixture_set hands out invoice numbers along it. The list is kept by
// hand beside the enum, so a new InvoiceKind has to be added here too or the fixture set will not
// contain it.
const std::vector<InvoiceKind> &all_invoice_kinds() {
    static const std::vector<InvoiceKind> kinds{
        InvoiceKind::Cash,          InvoiceKind::Transfer,           InvoiceKind::Mixed,
        InvoiceKind::CardAndCash,   InvoiceKind::Exempt,             InvoiceKind::ReverseCharge,
        InvoiceKind::SplitPayment,  InvoiceKind::CorrectionWithKsef, InvoiceKind::CorrectionWithoutKsef,
        InvoiceKind::ForeignBuyer,  InvoiceKind::ManyLines,          InvoiceKind::NotesAndFooter};
    return kinds;
}

// There is no default case, so a compiler that checks enum switches can report a kind without a
// name. The "?" is reached just for a value outside the enumerators.
const char *invoice_kind_name(InvoiceKind kind) {
    switch (kind) {
    case InvoiceKind::Cash: return "Cash";
    case InvoiceKind::Transfer: return "Transfer";
    case InvoiceKind::Mixed: return "Mixed";
    case InvoiceKind::CardAndCash: return "CardAndCash";
    case InvoiceKind::Exempt: return "Exempt";
    case InvoiceKind::ReverseCharge: return "ReverseCharge";
    case InvoiceKind::SplitPayment: return "SplitPayment";
    case InvoiceKind::CorrectionWithKsef: return "CorrectionWithKsef";
    case InvoiceKind::CorrectionWithoutKsef: return "CorrectionWithoutKsef";
    case InvoiceKind::ForeignBuyer: return "ForeignBuyer";
    case InvoiceKind::ManyLines: return "ManyLines";
    case InvoiceKind::NotesAndFooter: return "NotesAndFooter";
    }
    return "?";
}

// Fills in a complete bank transfer sale first, then lets the switch change what is special about
// the kind. A kind that assigns d.items replaces the default line, while Transfer adds to it.
InvoiceDraft invoice_draft(InvoiceKind kind, const CompanyConfig &company, const Contractor &buyer,
                           const QString &number, const Invoice *parent) {
    InvoiceDraft d;
    Invoice &inv = d.invoice;
    inv.number = number;
    inv.category = InvoiceCategory::SALES;
    inv.type = InvoiceType::VAT;
    inv.tax_system = TaxSystem::VAT;
    // An id of 0 means the buyer is not stored yet; the draft then carries the buyer in its
    // snapshot alone, without a reference to a row.
    inv.contractor_id = buyer.id ? std::optional<qint64>(buyer.id) : std::nullopt;
    inv.date_issue = day(2026, 3, 2);
    inv.date_sale = day(2026, 2, 27);
    inv.place_of_issue = company.default_place_of_issue;
    inv.seller_snapshot = company_snapshot_basic(company);
    inv.buyer_snapshot = contractor_snapshot_basic(buyer);
    inv.payment_method = QStringLiteral("Przelew");
    inv.payment_deadline = day(2026, 3, 16);
    // One line of 100.00 net at 23 %, so 123.00 gross. Mixed and CardAndCash keep this line, and
    // their parts add up to exactly that sum; a new price here means new parts there.
    d.items = {make_item(QStringLiteral("Usługa programistyczna"), 1, 100.0, 0.23)};

    switch (kind) {
    case InvoiceKind::Cash:
        inv.payment_method = QStringLiteral("Gotówka");
        inv.payment_deadline = QDateTime();
        // This flag makes insert_invoice set the paid amount to the gross total and write a
        // payment row dated paid_date.
        inv.is_paid = true;
        inv.paid_date = inv.date_issue;
        d.items = {make_item(QStringLiteral("Kabel HDMI 2 m"), 3, 19.99, 0.23),
                   make_item(QStringLiteral("Książka"), 1, 45.50, 0.05)};
        break;
    case InvoiceKind::Transfer:
        // A second rate on the invoice: 123.00 + 108.00 = 231.00 gross, 200.00 net.
        d.items.push_back(make_item(QStringLiteral("Wyżywienie"), 2, 50.0, 0.08));
        break;
    case InvoiceKind::Mixed:
        inv.payment_method = kMixedPaymentLabel;
        d.payments = {part(QStringLiteral("Gotówka"), 100.0), part(QStringLiteral("Przelew"), 23.0)};
        break;
    case InvoiceKind::CardAndCash:
        inv.payment_method = kMixedPaymentLabel;
        inv.payment_deadline = QDateTime();
        d.payments = {part(QStringLiteral("Gotówka"), 50.0), part(QStringLiteral("Karta płatnicza"), 73.0)};
        break;
    case InvoiceKind::Exempt:
        inv.is_exempt = true;
        inv.tax_system = TaxSystem::ZWOLNIONY;
        d.items = {make_item(QStringLiteral("Szkolenie zawodowe"), 2, 750.0, 0.0, QStringLiteral("zw"))};
        break;
    case InvoiceKind::ReverseCharge:
        inv.is_reverse_charge = true;
        // A fractional quantity: 1250.5 × 1.2 = 1500.60, with gross equal to net because the rate
        // is 0.
        d.items = {make_item(QStringLiteral("Złom stalowy"), 1250.5, 1.2, 0.0, QStringLiteral("oo"))};
        break;
    case InvoiceKind::SplitPayment:
        inv.is_split_payment = true;
        inv.bank_account_number = QStringLiteral("PL 27 1140 2004 0000 3002 0135 5387; PL61 1090 1014 0000 0712 1981 2874");
        d.items = {make_item(QStringLiteral("Telefon komórkowy"), 10, 1500.0, 0.23)};
        d.items.front().gtu = QStringLiteral("GTU_07");
        break;
    case InvoiceKind::CorrectionWithKsef:
    // Both kinds share one branch. What separates them is the parent passed in: its ksef_number is
    // copied as it stands, set or not.
    case InvoiceKind::CorrectionWithoutKsef:
        inv.type = InvoiceType::KOREKTA;
        inv.correction_reason = QStringLiteral("Błędna ilość\nw pozycji 1");
        inv.correction_type = 1;
        inv.correction_effect = kEffectAtCorrection;
        inv.date_issue = day(2026, 3, 20);
        inv.date_sale = day(2026, 2, 27);
        // Without a parent the draft is still a correction by type, but refers to no invoice. The
        // parent has to be stored beforehand, or its id is not yet the real one.
        if (parent) {
            inv.parent_id = parent->id;
            inv.related_invoice_number = parent->number;
            inv.related_ksef_number = parent->ksef_number;
        }
        d.items = {make_item(QStringLiteral("Usługa programistyczna"), 1, 60.0, 0.23)};
        break;
    case InvoiceKind::ForeignBuyer:
        inv.currency = QStringLiteral("EUR");
        d.items = {make_item(QStringLiteral("Consulting"), 8, 95.0, 0.23)};
        break;
    case InvoiceKind::ManyLines: {
        // Drops the default line, so that the invoice has exactly 40.
        d.items.clear();
        // The two zeros are different rates: n % 5 == 3 is named "0%" by make_item, while n % 5 ==
        // 4 is passed the name "zw".
        const double rates[] = {0.23, 0.08, 0.05, 0.0, 0.0};
        for (int n = 0; n < 40; ++n) {
            const double r = rates[n % 5];
            InvoiceItem it = make_item(QStringLiteral("Pozycja %1").arg(n + 1), 1 + n % 3, 10.0 + n * 0.37, r,
                                       n % 5 == 4 ? QStringLiteral("zw") : QString());
            it.index = 40 - n;  // stored in reverse of their line order
            it.unit = n % 2 ? QStringLiteral("kg") : QString();
            // The optional fields repeat at different intervals, so lines carry different mixes of
            // them: n = 0 has all four, n = 1 has none, n = 12 has a SKU and a PKWiU.
            if (n % 4 == 0) it.sku = QStringLiteral("SKU-%1").arg(n);
            if (n % 6 == 0) it.pkwiu = QStringLiteral("62.01.11.0");
            if (n % 7 == 0) it.gtu = QStringLiteral("GTU_12");
            if (n % 9 == 0) {
                it.description_key = QStringLiteral("Partia");
                it.description_value = QStringLiteral("P-%1").arg(n);
            }
            d.items.push_back(it);
        }
        break;
    }
    case InvoiceKind::NotesAndFooter:
        inv.notes = QStringLiteral("Towar odebrano osobiście.\nReklamacje w ciągu 14 dni.");
        inv.transaction_order_number = QStringLiteral("ZAM/7/2026");
        inv.transaction_order_date = day(2026, 2, 20);
        inv.transaction_contract_number = QStringLiteral("UM/2025/11");
        inv.transaction_contract_date = day(2025, 11, 3);
        break;
    }
    return d;
}

// Writes into the draft as well: items get their gross value and invoice_id, and the invoice its
// totals and id. Totals, item gross values and, when is_paid is set, the paid amount are
// overwritten, so a value the caller put there is lost.
Invoice insert_invoice(Session &s, InvoiceDraft &draft) {
    double net = 0.0, gross = 0.0;
    for (auto &i : draft.items) {
        // A missing quantity or VAT rate counts as 0. Nothing is rounded: the Cash kind gives
        // 59.97 × 1.23 + 45.50 × 1.05 = 121.5381.
        const double n = i.quantity.value_or(0.0) * i.net_price;
        i.gross_value = n * (1.0 + i.vat_rate.value_or(0.0));
        net += n;
        gross += i.gross_value;
    }
    draft.invoice.total_net = net;
    draft.invoice.total_gross = gross;
    if (draft.invoice.is_paid) draft.invoice.paid_amount = gross;
    s.insert(draft.invoice);
    // The parts in draft.payments play no role here; they say how the sum is split, not that it
    // was paid.
    if (draft.invoice.paid_amount.value_or(0.0) != 0.0) {
        // Its paid amount as the payment row saving writes: the editor's when paid at once.
        Payment p;
        p.invoice_id = draft.invoice.id;
        p.payment_date = draft.invoice.paid_date.isValid() ? draft.invoice.paid_date : draft.invoice.date_issue;
        p.amount = draft.invoice.paid_amount;
        p.method = draft.invoice.payment_method;
        p.from_editor = is_immediate_payment_method(draft.invoice.payment_method);
        s.insert(p);
    }
    for (auto &i : draft.items) {
        i.invoice_id = draft.invoice.id;
        s.insert(i);
    }
    for (auto &p : draft.payments) {
        p.invoice_id = draft.invoice.id;
        s.insert(p);
    }
    return draft.invoice;
}

// The rows of the set refer to the stored copies in `f`, which have ids, not to the `company`
// passed in.
FixtureSet insert_fixture_set(Session &s, const CompanyConfig &company) {
    FixtureSet f;
    f.company = insert_company(s, company);
    f.domestic = insert_contractor(s, domestic_contractor());
    f.foreign = insert_contractor(s, foreign_contractor_without_nip());
    int n = 0;
    // Counts up on each call. The first seven kinds become FV/1 to FV/7, the corrections' parents
    // FV/8 and FV/9, and the last three kinds FV/10 to FV/12.
    auto number = [&n] { return QStringLiteral("FV/%1/03/2026").arg(++n); };
    for (InvoiceKind kind : all_invoice_kinds()) {
        const Contractor &buyer = kind == InvoiceKind::ForeignBuyer ? f.foreign : f.domestic;
        std::optional<Invoice> parent;
        if (kind == InvoiceKind::CorrectionWithKsef || kind == InvoiceKind::CorrectionWithoutKsef) {
            InvoiceDraft p = invoice_draft(InvoiceKind::Transfer, f.company, buyer, number());
            if (kind == InvoiceKind::CorrectionWithKsef) {
                // Has to be set before the parent is stored, because the correction copies the
                // number from the stored parent.
                p.invoice.ksef_number = QStringLiteral("5265877635-20260302-0100001AF629-AF");
                p.invoice.is_sent_to_ksef = true;
            }
            parent = insert_invoice(s, p);
        }
        InvoiceDraft d = invoice_draft(kind, f.company, buyer,
                                       kind == InvoiceKind::CorrectionWithKsef || kind == InvoiceKind::CorrectionWithoutKsef
                                           ? QStringLiteral("KOR/%1/03/2026").arg(n)
                                           : number(),
                                       parent ? &*parent : nullptr);
        f.invoices[kind] = insert_invoice(s, d);
    }
    s.commit();
    return f;
}

}  // namespace tarvalo::test
