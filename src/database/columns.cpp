#include "database/columns.h"

namespace tarvalo {

QString ColumnInfo::create_type() const {
    // Texts and enumerations keep their declared width in a new table; every
    // other kind is declared as the upgrade would add it.
    if ((kind == ColKind::Text || kind == ColKind::Enum) && width > 0) return QStringLiteral("VARCHAR(%1)").arg(width);
    return upgrade_type();
}

QString ColumnInfo::upgrade_type() const {
    switch (kind) {
    case ColKind::Key:
    case ColKind::Integer:
    case ColKind::ForeignKey: return QStringLiteral("INTEGER");
    case ColKind::Real: return QStringLiteral("REAL");
    case ColKind::Boolean: return QStringLiteral("BOOLEAN");
    case ColKind::DateTime: return QStringLiteral("DATETIME");
    case ColKind::Binary: return QStringLiteral("BLOB");
    case ColKind::Text:
    case ColKind::Enum:
    case ColKind::Json: return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

QString quote_ident(const QString &name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

}  // namespace tarvalo
