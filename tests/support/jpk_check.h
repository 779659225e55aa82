#pragma once
// Schema checks of a JPK file by two independent validators.
#include <QByteArray>
#include <QString>

namespace tarvalo::test {

// "" when both the program's validator and xmllint accept `xml` against the
// bundled schema `schema_relative`; otherwise what each of them reported.
QString jpk_schema_problems(const QByteArray &xml, const QString &schema_relative);

}  // namespace tarvalo::test
