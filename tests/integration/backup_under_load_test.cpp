// Backups taken by tarvalo-cli while other processes keep saving invoices:
// every copy is a whole database of committed invoices.
#include "database/database.h"
#include "support/fixtures.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
#include <cmath>

using namespace tarvalo;
using namespace tarvalo::test;

// Each copy is opened and examined by itself while the writers go on with the source database. A
// copy torn in the middle of a write would fail the integrity check, and one holding half an
// invoice would fail the counts or the totals.
TEST(BackupUnderLoad, CopiesTakenWhileAnotherProcessWritesOpenCleanly) {
    auto dir = fresh_database();
    qint64 contractor = 0;
    {
        Session s = get_db();
        insert_company(s);
        contractor = insert_contractor(s, domestic_contractor()).id;
        // The writers are separate processes and see committed rows only, so the company and the
        // contractor have to be stored before they start.
        s.commit();
    }
    const QString json = dir->file(QStringLiteral("faktura.json"));
    {
        QFile f(json);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The payments add up to the invoice's gross total: 3 x 33.33 = 99.99 plus 23% VAT of
        // 23.00 is 122.99, 10 plus 8% is 10.80, together 133.79 = 50 + 83.79. Change a price and
        // the parts have to follow.
        f.write(R"({"contractor_id":)" + QByteArray::number(contractor) +
                R"(,"items":[{"name":"A","quantity":"3","price":"33.33","vat_rate_name":"23%"},{"name":"B","quantity":"1","price":"10","vat_rate_name":"8%"}],
                "payments":[{"method":"Przelew","amount":"50"},{"method":"Gotówka","amount":"83.79"}]})");
    }
    // Two writers saving one invoice after another for as long as the backups run.
    const QString loop = QStringLiteral("while [ ! -f '%1' ]; do '%2' --db '%3' invoice save --json '%4' >/dev/null 2>&1; done")
                             .arg(dir->file(QStringLiteral("stop")), built_program(QStringLiteral("tarvalo-cli")), dir->db_path(), json);
    QList<QProcess *> writers;
    for (int i = 0; i < 2; ++i) {
        auto *p = new QProcess;
        p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), loop});
        ASSERT_TRUE(p->waitForStarted());
        writers << p;
    }
    // Counts the copies that hold at least one invoice. Early copies may hold none, and the row
    // checks below pass on an empty table without proving anything.
    int with_invoices = 0;
    for (int i = 0; i < 8; ++i) {
        const QString copy = dir->file(QStringLiteral("kopia%1.db").arg(i));
        const ProcessResult r = run_cli(dir->db_path(), {QStringLiteral("backup"), QStringLiteral("-o"), copy});
        ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        {
            // Each copy gets its own connection name. The connection and the query live in an
            // inner block because removeDatabase() needs every object using the connection to be
            // gone first.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy%1").arg(i));
            db.setDatabaseName(copy);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok")) << copy.toStdString();
            // Only committed invoices: each with both lines, totals equal to them, two payment parts.
            ASSERT_TRUE(q.exec(QStringLiteral(
                "SELECT i.id, i.total_gross, (SELECT SUM(gross_value) FROM invoice_items WHERE invoice_id = i.id), "
                "(SELECT COUNT(*) FROM invoice_items WHERE invoice_id = i.id), "
                "(SELECT COUNT(*) FROM invoice_payment_breakdowns WHERE invoice_id = i.id) FROM invoices i")));
            int rows = 0;
            while (q.next()) {
                ++rows;
                // Both values come back as floating point, and SUM may add them in a different
                // order, hence a tolerance instead of equality.
                EXPECT_NEAR(q.value(1).toDouble(), q.value(2).toDouble(), 1e-9);
                EXPECT_EQ(q.value(3).toInt(), 2);
                EXPECT_EQ(q.value(4).toInt(), 2);
            }
            if (rows > 0) ++with_invoices;
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy%1").arg(i));
        // Gives the writers time to store more, so that successive copies catch the database in
        // different states.
        QThread::msleep(150);
    }
    // The shell loops look for this file between two saves, so each writer completes the save it
    // is in and then leaves.
    QFile stop(dir->file(QStringLiteral("stop")));
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    stop.close();
    for (QProcess *p : writers) {
        EXPECT_TRUE(p->waitForFinished(60000));
        delete p;
    }
    EXPECT_GT(with_invoices, 0) << "the writers stored nothing while the backups ran";
}
