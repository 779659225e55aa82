#pragma once
// Schema checks of an FA(3) document by two independent validators.
#include <QString>

namespace tarvalo::test {

// "" when both the program's validator and xmllint accept `xml`; otherwise
// what each of them reported.
QString fa3_schema_problems(const QString &xml);

}  // namespace tarvalo::test
