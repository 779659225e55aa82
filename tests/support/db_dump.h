#pragma once
// Every row of every table of a database as text, to show that an operation
// left the file exactly as it was.
#include "database/session.h"

#include <QString>

namespace tarvalo::test {

// "table|col=value|...\n" per row, tables by name, rows by rowid; the schema
// (indexes included) first.
QString database_dump(Session &s);

}  // namespace tarvalo::test
