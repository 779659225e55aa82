// Every file the programs write goes through one writer: no command may put its
// output over the database, its journals or the program's settings and key,
// under any spelling or link; what it writes is owner-only from the start.
#include "database/database.h"
#include "logic/output_file.h"
#include "support/protected_paths.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarvalo;
using namespace tarvalo::test;

namespace {
struct Command {
    const char *name;
    std::function<QStringList(const QString &out)> args;
};
}  // namespace

TEST(OutputPaths, EveryCommandRefusesTheDatabaseItsJournalsAndTheProgramsFilesUnderAnyName) {
    auto dir = fresh_database();
    const auto [first, next] = company_with_two_sales();
    const QString id = QString::number(first), second = QString::number(next);
    const QString db = dir->db_path();
    const std::vector<Command> commands = {
        {"fa3", [&](const QString &o) { return QStringList{"fa3", "--invoice", id, "-o", o}; }},
        {"fa3 batch", [&](const QString &o) { return QStringList{"fa3", "--invoice", id, second, "-o", o}; }},
        {"pdf", [&](const QString &o) { return QStringList{"pdf", "--invoice", id, "-o", o}; }},
        {"pdf batch", [&](const QString &o) { return QStringList{"pdf", "--invoice", id, second, "-o", o}; }},
        {"jpk-v7", [](const QString &o) { return QStringList{"jpk-v7", "--year", "2026", "--month", "3", "-o", o}; }},
        {"jpk-fa", [](const QString &o) { return QStringList{"jpk-fa", "--year", "2026", "--month", "3", "-o", o}; }},
        {"backup", [](const QString &o) { return QStringList{"backup", "-o", o}; }},
    };
    const std::vector<ProtectedTarget> targets = protected_targets(*dir);
    for (const Command &c : commands) {
        // Each command does write an ordinary path, so its refusals below are refusals.
        const QString ordinary = dir->file(QStringLiteral("out-%1").arg(QString::fromLatin1(c.name).replace(' ', '-')));
        const ProcessResult ok = run_cli(db, c.args(ordinary));
        ASSERT_EQ(ok.exit_code, 0) << c.name << ": " << ok.err_text().toStdString();
        ASSERT_TRUE(exists_as_anything(ordinary)) << c.name;
        if (QFileInfo(ordinary).isFile()) {
            EXPECT_EQ(file_mode(ordinary), 0600) << c.name;
        }

        for (const ProtectedTarget &t : targets) {
            const bool existed = exists_as_anything(t.path);
            const QByteArray before = file_hash(db);
            const QByteArray target_before = file_hash(t.path);
            const ProcessResult r = run_cli(db, c.args(t.path));
            EXPECT_EQ(r.exit_code, 1) << c.name << " over " << t.name;
            EXPECT_TRUE(r.err_text().contains(QStringLiteral("Odmowa zapisu")) && r.err_text().contains(t.refusal))
                << c.name << " over " << t.name << ": " << r.err_text().toStdString();
            EXPECT_EQ(file_hash(db), before) << c.name << " over " << t.name;
            EXPECT_EQ(file_hash(t.path), target_before) << c.name << " over " << t.name;
            if (!existed) {
                EXPECT_FALSE(exists_as_anything(t.path)) << c.name << " created " << t.name;
            }
        }
    }
    // No temporary is left behind by a refusal.
    EXPECT_TRUE(QDir(QFileInfo(db).path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(dir->path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(OutputPaths, FilesAreOwnerOnlyFromTheirCreationAndReplacedWhole) {
    auto dir = fresh_database();
    const QString out = dir->file(QStringLiteral("wynik.xml"));
    // A wide umask and an existing world-readable file change nothing.
    const mode_t old_mask = ::umask(0);
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    ::chmod(QFile::encodeName(out).constData(), 0666);
    OutputFile file(out);
    EXPECT_EQ(file_mode(file.temporary_path()), 0600);
    EXPECT_EQ(QFileInfo(file.temporary_path()).path(), QFileInfo(out).path());  // one file system: the rename is atomic
    file.device().write("<nowy/>");
    EXPECT_EQ(QFileInfo(out).size(), 5000);  // nothing in place before the commit
    EXPECT_TRUE(file.commit());
    ::umask(old_mask);
    EXPECT_EQ(file_mode(out), 0600);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("<nowy/>"));

    // A file that may not replace another keeps the first one's bytes.
    OutputFile second(out);
    second.device().write("drugi");
    EXPECT_FALSE(second.commit(OutputFile::Existing::Keep));
    EXPECT_TRUE(second.commit_as(dir->file(QStringLiteral("wynik_2.xml")), OutputFile::Existing::Keep));
    EXPECT_EQ(file_hash(out), QCryptographicHash::hash("<nowy/>", QCryptographicHash::Sha256));

    // An abandoned file leaves nothing.
    { OutputFile abandoned(dir->file(QStringLiteral("porzucony.xml"))); abandoned.device().write("x"); }
    EXPECT_FALSE(QFileInfo::exists(dir->file(QStringLiteral("porzucony.xml"))));
    EXPECT_TRUE(QDir(dir->path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden).isEmpty());
}
