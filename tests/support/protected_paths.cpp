/*
 * Lists the paths that lead to the program's own files and offers small probes to see whether a
 * file was created, changed or given other permissions. protected_targets creates the links itself
 * and pairs each path with the words a refusal should contain. The probes report failure through
 * their return value, so a test can use them on paths that may not exist. company_with_two_sales
 * fills the configured database, which has to be set up first.
 */
#include "support/protected_paths.h"

#include "database/database.h"
#include "support/fixtures.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvalo::test {

// The database file must already exist, since a hard link needs a real file; a symbolic link does
// not. Link results are not checked, and exists_as_anything() can confirm them.
std::vector<ProtectedTarget> protected_targets(const TempDataDir &dir) {
    const QString db = dir.db_path();
    QFile::link(db, dir.file(QStringLiteral("link.db")));
    ::link(QFile::encodeName(db).constData(), QFile::encodeName(dir.file(QStringLiteral("hard.db"))).constData());
    QFile::link(db + QStringLiteral("-wal"), dir.file(QStringLiteral("wal-link")));  // dangling until SQLite makes it
    // Asks QSettings for the file name instead of building it. On Linux that path depends on
    // XDG_CONFIG_HOME, which TempDataDir sets.
    const QString settings = QSettings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo")).fileName();
    const QString key = QDir(QFileInfo(db).path()).filePath(QStringLiteral("app_secret.key"));
    const QString db_word = QStringLiteral("baza danych programu");
    const QString own_word = QStringLiteral("plik ustawień lub klucza");
    return {
        {"the database", db, db_word},
        {"another spelling", QFileInfo(db).path() + QStringLiteral("/../") + QFileInfo(QFileInfo(db).path()).fileName() +
                                 QStringLiteral("/./") + QFileInfo(db).fileName(),
         db_word},
        {"a symbolic link", dir.file(QStringLiteral("link.db")), db_word},
        {"a hard link", dir.file(QStringLiteral("hard.db")), db_word},
        {"the journal", db + QStringLiteral("-journal"), db_word},
        {"the write-ahead log", db + QStringLiteral("-wal"), db_word},
        {"the shared memory file", db + QStringLiteral("-shm"), db_word},
        {"a link to the write-ahead log", dir.file(QStringLiteral("wal-link")), db_word},
        {"the settings", settings, own_word},
        {"the key file", key, own_word},
    };
}

// An existing empty file still gives a 32-byte hash, so it differs from an unreadable one. Two
// unreadable files compare equal.
QByteArray file_hash(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

bool exists_as_anything(const QString &path) {
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and fail on a dangling one.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Follows links, so a symbolic link reports the mode of its target and a dangling one gives -1.
// The mask keeps the nine rwx bits; compare with octal values such as 0600.
int file_mode(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

std::pair<qint64, qint64> company_with_two_sales() {
    Session s = get_db();
    CompanyConfig c = sample_company();
    // The office and region go in before the set is stored, because insert_fixture_set saves its
    // own copy of the company.
    c.tax_office_code = QStringLiteral("1471");
    c.voivodeship = QStringLiteral("mazowieckie");
    c.county = QStringLiteral("Warszawa");
    const FixtureSet set = insert_fixture_set(s, c);
    s.commit();
    return {set.invoices.at(InvoiceKind::Cash).id, set.invoices.at(InvoiceKind::Transfer).id};
}

}  // namespace tarvalo::test
