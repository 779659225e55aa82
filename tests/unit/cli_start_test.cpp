// tarvalo-cli starts with Qt Core and SQLite only; the commands that talk to a
// service or draw pages run in tarvalo-cli-full, which it becomes for them.
// What the dynamic loader loads is read from its own report (LD_DEBUG).
#include "database/database.h"
#include "support/fixtures.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
const QStringList kLoaderReport{QStringLiteral("LD_DEBUG=files")};

bool loads(const ProcessResult &r, const char *library) {
    return r.err_text().contains(QStringLiteral("file=%1").arg(QString::fromLatin1(library)));
}
}  // namespace

#ifdef Q_OS_LINUX
TEST(CliStart, OnlyServiceAndPageCommandsLoadQtNetworkOrGui) {
    auto dir = fresh_database();
    FixtureSet set;
    {
        Session s = get_db();
        set = insert_fixture_set(s);
    }
    const QString id = QString::number(set.invoices.at(InvoiceKind::Transfer).id);
    struct Case {
        QStringList args;
        int exit_code;
        bool network_and_gui;
    };
    const Case cases[] = {
        {{"words", "12,50"}, 0, false},
        {{"fa3", "--invoice", id, "-o", dir->file("f.xml")}, 0, false},
        {{"settlements"}, 0, false},
        {{"secret", "encrypt", "abc"}, 0, false},
        {{"validate-fa3", dir->file("f.xml")}, 0, false},
        {{"summary", "--year", "2026", "--month", "3"}, 0, false},
        {{"invoice", "show", id}, 0, false},
        // Handed over: the other program's loading, output and exit code.
        {{"nbp-rate", "--currency", "EUR"}, 2, true},
        {{"pdf", "--invoice", id, "-o", dir->file("f.pdf")}, 0, true},
    };
    for (const Case &c : cases) {
        const ProcessResult r = run_cli(dir->db_path(), c.args, kLoaderReport);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err_text().right(2000).toStdString();
        EXPECT_TRUE(loads(r, "libQt6Core.so"));
        EXPECT_EQ(loads(r, "libQt6Network.so"), c.network_and_gui);
        EXPECT_EQ(loads(r, "libQt6Gui.so"), c.network_and_gui);
        EXPECT_FALSE(loads(r, "libQt6Widgets.so"));
    }
}
#endif

TEST(CliStart, AMissingFullProgramIsSaidInPolish) {
    auto dir = fresh_database();
    const QString alone = dir->file(QStringLiteral("tarvalo-cli"));
    ASSERT_TRUE(QFile::copy(built_program(QStringLiteral("tarvalo-cli")), alone));
    ProcessResult r = run_program(alone, {QStringLiteral("nbp-rate"), QStringLiteral("--currency"), QStringLiteral("EUR")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("tarvalo-cli-full; to polecenie wykonuje tylko on."))) << r.err_text().toStdString();
    // Its own commands still run.
    r = run_program(alone, {QStringLiteral("words"), QStringLiteral("7")});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out_text(), QStringLiteral("siedem złotych 00/100\n"));
}
