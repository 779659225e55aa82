/*
 * Gives each test a fresh database with a company and two contractors, turns short lists of lines
 * into stored invoices, and generates JPK files from them. A test stores documents first, keeps
 * the returned ids, then asks for a month's file and gets its bytes back. The ids lead to document
 * numbers, and those to the XPath of a register row. Storing and generating share one session, so
 * nothing has to be committed in between.
 */
#pragma once
// A company file for the JPK tests: a VAT-paying company, one buyer with a NIP
// and one without, invoices stored with exactly the fields a case needs, and
// the generated files read back after both validators have checked them.
#include "database/database.h"
#include "ksef/fa3_validator.h"
#include "logic/jpk_service.h"
#include "support/invoice_fixtures.h"
#include "support/jpk_check.h"
#include "support/test_env.h"
#include "support/xml_query.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace tarvalo::test {

struct Line {
    // Not explicit, so a test can write {1, 1000, 0.23} for quantity, net price and rate. A rate
    // of 0.0 needs a name such as "zw" to tell the zero-tax classes apart. Pass gross when the tax
    // must be exact to the grosz.
    Line(double q, double price, std::optional<double> rate = 0.23, const QString &name = {},
         std::optional<double> gross = std::nullopt)
        : quantity(q), net_price(price), vat_rate(rate), rate_name(name), gross_value(gross) {}
    double quantity;
    double net_price;
    std::optional<double> vat_rate;
    QString rate_name;
    std::optional<double> gross_value;  // default net × (1 + rate)
    // Not a constructor argument; set it on the finished object.
    QString gtu;
};

// XPath matches by namespace, so a query bound to the wrong form's address finds nothing, which a
// check for zero rows would take for success.
inline const QString kV7mNs = QStringLiteral("http://crd.gov.pl/wzor/2025/12/19/14090/");
inline const QString kV7kNs = QStringLiteral("http://crd.gov.pl/wzor/2025/12/19/14089/");
inline const QString kFaNs = QStringLiteral("http://jpk.mf.gov.pl/wzor/2022/02/17/02171/");

class JpkTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_database();
        db_.emplace(get_db());
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma Testowa sp. z o.o.");
        // Stored with dashes on purpose of form: the generated files are expected to hold the bare
        // digits 5265877635.
        c.nip = QStringLiteral("526-587-76-35");
        c.tax_office_code = QStringLiteral("1471");
        c.email = QStringLiteral("biuro@firma.pl");
        c.address = QStringLiteral("ul. Prosta 1/2");
        c.city = QStringLiteral("Warszawa");
        c.postal_code = QStringLiteral("00-001");
        c.voivodeship = QStringLiteral("mazowieckie");
        c.county = QStringLiteral("Warszawa");
        db().insert(c);
        Contractor with_nip;
        with_nip.name = QStringLiteral("Nabywca S.A.");
        with_nip.nip = QStringLiteral("5260001246");
        with_nip.address = QStringLiteral("ul. Długa 2");
        with_nip.city = QStringLiteral("Kraków");
        db().insert(with_nip);
        // The id is read after the insert, which fills it in.
        buyer_ = with_nip.id;
        Contractor person;
        person.name = QStringLiteral("Jan Konsument");
        person.is_vat_payer = false;
        person.is_person = true;
        db().insert(person);
        consumer_ = person.id;
    }

    Session &db() { return *db_; }
    CompanyConfig company() { return *db().first<CompanyConfig>(); }
    // Changes are written to the stored row, so later calls in the same test build on earlier
    // ones.
    void change_company(const std::function<void(CompanyConfig &)> &change) {
        CompanyConfig c = company();
        change(c);
        db().update(c);
    }

    // Stores the invoice, its payment if there is one, and its items, in that order, since the
    // others need the invoice's id. The tweak runs after the totals are set and before the payment
    // is worked out, so it can override either.
    qint64 store(InvoiceCategory category, const QDateTime &date, const std::vector<Line> &lines,
                 const std::function<void(Invoice &)> &tweak = {}) {
        // Static, so numbering runs on across the tests of one process. Look numbers up with
        // number(id) instead of writing them out.
        static int counter = 0;
        Invoice inv;
        inv.number = QStringLiteral("FV/%1/2026").arg(++counter);
        inv.category = category;
        inv.type = InvoiceType::VAT;
        inv.date_issue = date;
        inv.date_sale = date;
        inv.contractor_id = buyer_;
        double net = 0.0, gross = 0.0;
        for (const Line &l : lines) {
            net += l.quantity * l.net_price;
            // Without a given gross, 2 × 100 at 0.23 adds 246; a line without a rate adds its net
            // alone. The item loop below repeats this formula, and both must agree or the total no
            // longer matches the items.
            gross += l.gross_value.value_or(l.quantity * l.net_price * (1.0 + l.vat_rate.value_or(0.0)));
        }
        inv.total_net = net;
        inv.total_gross = gross;
        if (tweak) tweak(inv);
        // A tweak may set is_paid alone; the whole gross then counts as paid.
        if (inv.is_paid && inv.paid_amount.value_or(0.0) == 0.0) inv.paid_amount = inv.total_gross;
        db().insert(inv);
        if (inv.paid_amount.value_or(0.0) != 0.0) {
            // What was paid, as the payment row the program keeps of it.
            Payment p;
            p.invoice_id = inv.id;
            // Without a payment date the payment falls on the issue date.
            p.payment_date = inv.paid_date.isValid() ? inv.paid_date : inv.date_issue;
            p.amount = inv.paid_amount;
            db().insert(p);
        }
        int index = 0;
        for (const Line &l : lines) {
            InvoiceItem item;
            item.invoice_id = inv.id;
            item.index = ++index;
            item.product_name = QStringLiteral("Usługa %1").arg(index);
            item.quantity = l.quantity;
            item.net_price = l.net_price;
            item.vat_rate = l.vat_rate;
            item.vat_rate_name = l.rate_name;
            item.gtu = l.gtu;
            item.gross_value = l.gross_value.value_or(l.quantity * l.net_price * (1.0 + l.vat_rate.value_or(0.0)));
            db().insert(item);
        }
        numbers_[inv.id] = inv.number;
        return inv.id;
    }
    qint64 sale(const QDateTime &date, const std::vector<Line> &lines, const std::function<void(Invoice &)> &tweak = {}) {
        return store(InvoiceCategory::SALES, date, lines, tweak);
    }
    // The lines give the state after the correction, not the difference: 800 against an original
    // of 1000 means −200.
    qint64 correction(qint64 parent, const QDateTime &date, const std::vector<Line> &lines) {
        return sale(date, lines, [parent](Invoice &i) {
            i.type = InvoiceType::KOREKTA;
            i.parent_id = parent;
        });
    }
    // Throws for an id that store() did not return.
    QString number(qint64 id) const { return numbers_.at(id); }

    QString out_file(const QString &name) const { return dir_->file(name); }

    static QByteArray read(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Writes the month's JPK_V7 file; the file must satisfy both validators.
    QByteArray v7(int year, int month, std::optional<int> quarter = std::nullopt, bool correction = false) {
        // The name leaves out quarter and purpose, so a second call for the same month overwrites
        // the file. Bytes returned earlier are not affected.
        const QString path = out_file(QStringLiteral("v7_%1_%2.xml").arg(year).arg(month));
        JpkService(db()).generate_jpk_v7m(year, month, path, quarter, correction);
        const QByteArray xml = read(path);
        // Giving a quarter switches the expected form from V7M to V7K.
        EXPECT_EQ(jpk_schema_problems(xml, quarter ? ksef::kJpkV7kSchema : ksef::kJpkV7mSchema), QString());
        return xml;
    }
    QByteArray fa(int year, int month, std::optional<int> quarter = std::nullopt) {
        const QString path = out_file(QStringLiteral("fa_%1_%2.xml").arg(year).arg(month));
        JpkService(db()).generate_jpk_fa(year, month, path, quarter);
        const QByteArray xml = read(path);
        EXPECT_EQ(jpk_schema_problems(xml, ksef::kJpkFaSchema), QString());
        return xml;
    }

    // Declared before db_ so that it is destroyed after it: the session closes before the
    // directory holding its database goes.
    std::unique_ptr<TempDataDir> dir_;
    // Optional because the session can be opened only once SetUp has made the directory.
    std::optional<Session> db_;
    qint64 buyer_ = 0;
    qint64 consumer_ = 0;
    std::map<qint64, QString> numbers_;
};

// The row of a register by its document number.
inline QString row_of(const QString &element, const QString &number_element, const QString &number) {
    // For FV/3/2026 this gives //j:SprzedazWiersz[j:DowodSprzedazy='FV/3/2026']. The number must
    // not contain an apostrophe, which would end the literal early.
    return QStringLiteral("//j:%1[j:%2='%3']").arg(element, number_element, number);
}

}  // namespace tarvalo::test
