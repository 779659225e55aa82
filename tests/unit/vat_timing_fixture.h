#pragma once
// A company file worked as a user works it: invoices through `invoice save`,
// payments through `pay`, the month's JPK_V7M through `jpk-v7`, each file
// checked by both validators before its rows and positions are read.
#include "database/database.h"
#include "ksef/fa3_validator.h"
#include "support/fixtures.h"
#include "support/jpk_check.h"
#include "support/test_env.h"
#include "support/xml_query.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <map>

namespace tarvalo::test {

class VatTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_database();
        Session s = get_db();
        CompanyConfig c;
        c.company_name = QStringLiteral("Firma");
        c.nip = QStringLiteral("5265877635");
        c.tax_office_code = QStringLiteral("0202");
        c.address = QStringLiteral("Rynek 5");
        c.city = QStringLiteral("Bolesławiec");
        c.postal_code = QStringLiteral("59-700");
        c.voivodeship = QStringLiteral("dolnośląskie");
        c.county = QStringLiteral("bolesławiecki");
        c.default_tax_system = TaxSystem::VAT;
        c.taxation_form = TaxationForm::LINEAR;
        c.vat_settlement_method = QStringLiteral("MONTHLY");
        s.insert(c);
        Contractor b;
        b.name = QStringLiteral("Nabywca S.A.");
        b.nip = QStringLiteral("5260001246");
        b.city = QStringLiteral("Kraków");
        s.insert(b);
        business_ = b.id;
        Contractor p;
        p.name = QStringLiteral("Jan Konsument");
        p.is_person = true;
        p.is_vat_payer = false;
        s.insert(p);
        consumer_ = p.id;
        s.commit();
    }

    ProcessResult cli(const QStringList &args) { return run_cli(dir_->db_path(), args); }

    // Saves the invoice of `json` (a JSON object's inside); returns its id and keeps its number.
    qint64 save(const QString &json) {
        const QString path = dir_->file(QStringLiteral("faktura.json"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("{%1}").arg(json).toUtf8());
        f.close();
        const ProcessResult r = cli({"invoice", "save", "--json", path});
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString() << json.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        numbers_[o.value("id").toInteger()] = o.value("number").toString();
        return o.value("id").toInteger();
    }

    // A sale of one 23 % line of `net` to `buyer`, dated `date` (issue and
    // delivery unless `extra` says otherwise), paid by transfer later.
    qint64 sale(qint64 buyer, const QString &date, double net, const QString &extra = {}) {
        const double gross = net * 1.23;
        return save(QStringLiteral(R"("date_issue": "%1", "date_sale": "%1", "contractor_id": %2,
            "items": [{"name": "Usługa", "quantity": 1, "price": %3, "vat_rate_name": "23%"}],
            "payments": [{"method": "Przelew", "amount": "%4", "date": "%1"}]%5)")
                        .arg(date)
                        .arg(buyer)
                        .arg(net, 0, 'f', 2)
                        .arg(gross, 0, 'f', 2)
                        .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra));
    }

    void pay(qint64 id, const QString &amount, const QString &date) {
        const ProcessResult r = cli({"pay", "--invoice", QString::number(id), "--amount", amount, "--date", date});
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    }

    // The month's file, valid by both validators.
    QByteArray v7(int year, int month) {
        const QString path = dir_->file(QStringLiteral("JPK_V7M_%1_%2.xml").arg(year).arg(month));
        const ProcessResult r = cli({"jpk-v7", "--year", QString::number(year), "--month", QString::number(month), "-o", path});
        EXPECT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        QFile f(path);
        const QByteArray xml = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        EXPECT_EQ(jpk_schema_problems(xml, ksef::kJpkV7mSchema), QString()) << year << "-" << month;
        return xml;
    }

    // Every sales row of the file as "number: K_19=..., K_20=..." in file order,
    // and the declaration's positions named in `positions` as "P_38=...".
    struct Month {
        QStringList rows;
        QStringList positions;
    };
    Month month(int year, int m, const QStringList &positions = {QStringLiteral("P_38"), QStringLiteral("P_51")}) {
        const QByteArray xml = v7(year, m);
        XmlQuery q(xml, {{QStringLiteral("j"), QStringLiteral("http://crd.gov.pl/wzor/2025/12/19/14090/")}});
        Month out;
        const int rows = q.count(QStringLiteral("//j:SprzedazWiersz"));
        for (int i = 1; i <= rows; ++i) {
            const QString row = QStringLiteral("(//j:SprzedazWiersz)[%1]").arg(i);
            QStringList fields;
            for (const QString &name : q.child_names(row)) {
                if (name.startsWith(QLatin1String("K_"))) fields << name + QLatin1Char('=') + q.text(row + "/j:" + name);
            }
            out.rows << q.text(row + "/j:DowodSprzedazy") + QStringLiteral(": ") + fields.join(QStringLiteral(", "));
        }
        for (const QString &p : positions) out.positions << p + QLatin1Char('=') + q.text("//j:" + p);
        return out;
    }

    QString number(qint64 id) const { return numbers_.at(id); }
    // "number: fields" as the rows above read.
    QString row(qint64 id, const QString &fields) const { return number(id) + QStringLiteral(": ") + fields; }

    std::unique_ptr<TempDataDir> dir_;
    qint64 business_ = 0;
    qint64 consumer_ = 0;
    std::map<qint64, QString> numbers_;
};

}  // namespace tarvalo::test
