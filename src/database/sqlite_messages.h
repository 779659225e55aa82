#pragma once
// SQLite's own failures in the words of the program: what happened and what
// the user can do, in Polish. The technical text goes to the log only.
#include "database/session.h"

#include <QString>

namespace tarvalo {

// How long a writer waits for another program's write lock before it gives up
// with the "busy" message.
constexpr int kBusyWaitMs = 8000;

// The error for `technical` (sqlite3_errmsg, QSqlError's database text) met
// while doing `context` ("Błąd zapytania do bazy danych"): a Polish sentence
// with its Fault for the failures a user meets, else the context with the text.
DatabaseError sqlite_failure(const QString &context, const QString &technical);

}  // namespace tarvalo
