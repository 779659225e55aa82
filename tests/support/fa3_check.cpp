/*
 * Runs invoice XML through the program's validator and xmllint and joins their reports, and cuts
 * the creation time out of documents that are to be compared.
 */
#include "support/fa3_check.h"

#include "ksef/fa3_validator.h"
#include "support/test_env.h"

#include <QTemporaryFile>

namespace tarvalo::test {

QString fa3_schema_problems(const QString &xml) {
    const QByteArray bytes = xml.toUtf8();
    QString problems;
    const auto own = ksef::validate_fa3(bytes);
    if (!own.valid) problems += QStringLiteral("validate_fa3: ") + own.message() + QLatin1Char('\n');
    QTemporaryFile f;
    f.setFileTemplate(f.fileTemplate() + QStringLiteral(".xml"));
    // xmllint opens the file by name, so the bytes must be flushed before it runs.
    if (!f.open() || f.write(bytes) != bytes.size() || !f.flush()) return problems + QStringLiteral("cannot write temp file");
    const QString lint = xmllint_validate(f.fileName(), ksef::kFa3Schema);
    if (!lint.isEmpty()) problems += lint;
    return problems;
}

QByteArray without_creation_stamp(QByteArray xml) {
    const qsizetype from = xml.indexOf("<DataWytworzeniaFa>");
    const qsizetype to = xml.indexOf("</DataWytworzeniaFa>");
    if (from < 0 || to < from) return xml;
    // The opening tag goes too while the closing one stays, so the result suits comparison, not
    // parsing.
    return xml.remove(from, to - from);
}

}  // namespace tarvalo::test
