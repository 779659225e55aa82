// The editor and `tarvalo-cli invoice save` are two doors to one saving path:
// the same invoice typed into the dialog and given to the command as JSON must
// leave the same rows behind, and the stored invoice must make a valid FA(3).
#include "gui/invoice_dialog_fixture.h"
#include "support/db_dump.h"
#include "support/fa3_check.h"
#include "ksef/xml_generator.h"
#include "logic/money.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace tarvalo;
using namespace tarvalo::gui;

namespace {

struct Line {
    const char *name, *unit, *quantity, *price, *rate, *gtu;
};
// Several rates, a fractional quantity and prices whose products need rounding.
const Line kLines[] = {
    {"Usługa programistyczna", "godz.", "2,5", "10", "23%", "GTU_12"},
    {"Książka", "szt.", "3", "33.33", "5%", ""},
    {"Bilet", "szt.", "1", "50", "8%", ""},
    {"Śruba M6", "kg", "0,75", "19.99", "23%", ""},
};
const QDate kIssue(2026, 3, 5), kSale(2026, 3, 4), kTransferDue(2026, 3, 19), kOrderDate(2026, 3, 1);
const QString kCash = QStringLiteral("50.00");

class EditorAndCommand : public test::InvoiceDialogTest {
protected:
    QString dump_of(const QString &db_path) {
        configure_database_path(db_path);
        Session s = get_db();
        return test::database_dump(s);
    }

    // The FA(3) document of the one stored invoice, without its creation moment
    // (the only part of the document that is the moment of writing).
    QString fa3_of(const QString &db_path, QString *full = nullptr) {
        configure_database_path(db_path);
        Session s = get_db();
        const std::vector<Invoice> all = s.select<Invoice>();
        EXPECT_EQ(all.size(), 1u);
        if (all.empty()) return {};
        const QString xml = ksef::KsefXmlGenerator::generate_invoice_xml(s, all.front(), s.first<CompanyConfig>());
        if (full) *full = xml;
        return QString(xml).remove(QRegularExpression(QStringLiteral("<DataWytworzeniaFa>[^<]*</DataWytworzeniaFa>")));
    }
};

TEST_F(EditorAndCommand, StoreTheSameRowsForTheSameInvoice) {
    add_company();
    const Contractor buyer = add_contractor(QStringLiteral("Hurtownia Zeta Sp. z o.o."), QStringLiteral("9512345678"));
    add_contractor(QStringLiteral("Alfa"), QStringLiteral("1111111111"));

    // Both databases start as the same file, so ids and every other row agree.
    const QString gui_db = data_->db_path();
    QTemporaryDir other;
    const QString cli_db = other.filePath(QStringLiteral("tarvalo.db"));
    ASSERT_TRUE(QFile::copy(gui_db, cli_db));

    QString gross_text;
    {
        InvoiceDialog d;
        InvoiceMainTab *m = d.main_tab();
        m->issue_date_edit()->setDate(kIssue);
        m->sale_date_edit()->setDate(kSale);
        m->place_edit()->setText(QStringLiteral("Kraków"));
        // The list offers "new" first, then contractors by name: Alfa, Hurtownia.
        prompts_.items << 2;
        m->contractor_button()->click();
        ASSERT_TRUE(d.contractor());
        ASSERT_EQ(d.contractor()->id, buyer.id);
        for (const Line &l : kLines) {
            const int row = add_line(d, QString::fromUtf8(l.name), QString::fromUtf8(l.quantity),
                                     QString::fromUtf8(l.price), QString::fromUtf8(l.rate));
            type_cell(d, row, InvoiceItemsTable::Unit, QString::fromUtf8(l.unit));
            if (*l.gtu) {
                QComboBox *gtu = items(d)->gtu_combo(row);
                gtu->setCurrentIndex(gtu->findData(QString::fromUtf8(l.gtu)));
            }
        }
        m->notes_edit()->setPlainText(QStringLiteral("Dziękujemy za zakupy"));

        // A transfer for the rest and 50.00 in cash on the day.
        gross_text = format_money(d.current_gross());
        PaymentsTab *p = d.payments_tab();
        p->add_button()->click();
        ASSERT_EQ(p->rows().size(), 2);
        const QString transfer = format_money(d.current_gross() - 50.0);
        p->rows()[0]->method_combo()->setCurrentText(QStringLiteral("Przelew"));
        p->rows()[0]->amount_edit()->setText(transfer);
        emit p->rows()[0]->amount_edit()->editingFinished();
        p->rows()[0]->set_due_date(kTransferDue);
        p->rows()[1]->method_combo()->setCurrentText(QStringLiteral("Gotówka"));
        p->rows()[1]->amount_edit()->setText(kCash);
        emit p->rows()[1]->amount_edit()->editingFinished();
        p->rows()[1]->set_due_date(kIssue);

        AnnotationsTab *a = d.annotations_tab();
        a->order_box()->setChecked(true);
        a->order_number_edit()->setText(QStringLiteral("Z/7"));
        a->order_date_edit()->setDate(kOrderDate);

        d.save_button()->click();
        ASSERT_EQ(d.result(), QDialog::Accepted) << (prompts_.last() ? prompts_.last()->text.toStdString() : "");
    }
    ASSERT_EQ(gross_text, QStringLiteral("208.18"));  // 30.75 + 104.9895 + 54.00 + 18.440775

    // The same invoice as the command's JSON.
    QJsonArray lines;
    for (const Line &l : kLines) {
        QJsonObject o{{"name", QString::fromUtf8(l.name)}, {"unit", QString::fromUtf8(l.unit)},
                      {"quantity", QString::fromUtf8(l.quantity)}, {"price", QString::fromUtf8(l.price)},
                      {"vat_rate_name", QString::fromUtf8(l.rate)}};
        if (*l.gtu) o.insert("gtu", QString::fromUtf8(l.gtu));
        lines.append(o);
    }
    const QJsonObject json{
        {"date_issue", kIssue.toString(Qt::ISODate)},
        {"date_sale", kSale.toString(Qt::ISODate)},
        {"place_of_issue", QStringLiteral("Kraków")},
        {"contractor_id", buyer.id},
        {"items", lines},
        {"payments", QJsonArray{QJsonObject{{"method", QStringLiteral("Przelew")},
                                            {"amount", format_money(parse_amount(gross_text) - 50.0)},
                                            {"date", kTransferDue.toString(Qt::ISODate)}},
                                QJsonObject{{"method", QStringLiteral("Gotówka")},
                                            {"amount", kCash},
                                            {"date", kIssue.toString(Qt::ISODate)}}}},
        {"order", QJsonObject{{"number", QStringLiteral("Z/7")}, {"date", kOrderDate.toString(Qt::ISODate)}}},
        {"notes", QStringLiteral("Dziękujemy za zakupy")},
    };
    const QString json_path = other.filePath(QStringLiteral("faktura.json"));
    {
        QFile f(json_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(json).toJson());
    }
    const test::ProcessResult r = test::run_cli(cli_db, {"invoice", "save", "--json", json_path});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    const QJsonObject saved = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(saved.value("number").toString(), QStringLiteral("1/2026"));

    // Every row of every table, invoices, items, payment parts, snapshots and the
    // numbering setting made on the way included. No column is left out: ids agree
    // because both files started alike, every stored date is a day (no moment of
    // saving is kept without the paid box), and the snapshots hold no time.
    const QString by_editor = dump_of(gui_db);
    const QString by_command = dump_of(cli_db);
    EXPECT_TRUE(by_editor.contains(QStringLiteral("invoice_payment_breakdowns|")));
    EXPECT_TRUE(by_editor.contains(QStringLiteral("Hurtownia Zeta")));
    const QStringList editor_rows = by_editor.split(QLatin1Char('\n'));
    const QStringList command_rows = by_command.split(QLatin1Char('\n'));
    EXPECT_EQ(editor_rows.size(), command_rows.size());
    for (qsizetype i = 0; i < std::min(editor_rows.size(), command_rows.size()); ++i) {
        EXPECT_EQ(editor_rows[i].toStdString(), command_rows[i].toStdString());
    }
    // Each line keeps its place: the documents and registers order lines by it.
    int n = 0;
    for (const Line &l : kLines) {
        EXPECT_TRUE(by_editor.contains(QStringLiteral("|index=%1|product_name=%2|").arg(++n).arg(QString::fromUtf8(l.name))))
            << l.name;
    }

    // One document for both, valid against the official schema. Its creation
    // moment is the only part that must differ between two writings.
    QString document;
    const QString editor_fa3 = fa3_of(gui_db, &document);
    EXPECT_EQ(editor_fa3.toStdString(), fa3_of(cli_db).toStdString());
    EXPECT_EQ(test::fa3_schema_problems(document), QString());
    EXPECT_TRUE(document.contains(QStringLiteral("<P_2>1/2026</P_2>")));
    configure_database_path(gui_db);
}

}  // namespace
