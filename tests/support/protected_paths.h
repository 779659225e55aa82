#pragma once
// The program's own files (the database, its journals, the settings and the
// key) under every name that leads to them, for the tests that check that no
// writer puts a file there.
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace tarvalo::test {

class TempDataDir;

struct ProtectedTarget {
    const char *name;
    QString path;
    QString refusal;  // words of the refusal the user reads
};

// Makes the links (symbolic, hard, one dangling to the -wal) in `dir` and
// returns every target.
std::vector<ProtectedTarget> protected_targets(const TempDataDir &dir);

QByteArray file_hash(const QString &path);      // empty when unreadable
bool exists_as_anything(const QString &path);   // also a dangling link
int file_mode(const QString &path);             // permission bits, -1 when missing

// A company the JPK files can be made for, with the fixture set of
// tests/support/fixtures.h (March 2026); the ids of two of its sales.
std::pair<qint64, qint64> company_with_two_sales();

}  // namespace tarvalo::test
