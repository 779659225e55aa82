#pragma once
// Schema checks of an FA(3) document by two independent validators.
#include <QByteArray>
#include <QString>

namespace tarvalo::test {

// "" when both the program's validator and xmllint accept `xml`; otherwise
// what each of them reported.
QString fa3_schema_problems(const QString &xml);

// The document without its DataWytworzeniaFa text (the moment it was made),
// so two generations of the same invoice compare byte for byte.
QByteArray without_creation_stamp(QByteArray xml);

}  // namespace tarvalo::test
