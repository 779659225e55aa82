/*
 * Checks the same bytes twice, first in memory and then through a temporary file, because xmllint
 * reads from a path, and joins the complaints of both.
 */
#include "support/jpk_check.h"

#include "ksef/fa3_validator.h"
#include "support/test_env.h"

#include <QTemporaryFile>

namespace tarvalo::test {

QString jpk_schema_problems(const QByteArray &xml, const QString &schema_relative) {
    QString problems;
    const auto own = ksef::validate_xml_against(xml, schema_relative);
    if (!own.valid) problems += QStringLiteral("validate_xml_against: ") + own.message() + QLatin1Char('\n');
    QTemporaryFile f;
    f.setFileTemplate(f.fileTemplate() + QStringLiteral(".xml"));
    // The flush matters because another process opens the file by name and would otherwise miss
    // bytes still in the buffer.
    if (!f.open() || f.write(xml) != xml.size() || !f.flush()) return problems + QStringLiteral("cannot write temp file");
    problems += xmllint_validate(f.fileName(), schema_relative);
    return problems;
}

}  // namespace tarvalo::test
