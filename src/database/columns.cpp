#include "database/columns.h"

namespace tarvalo {

QString ColumnInfo::create_type() const {
    switch (kind) {
    case ColKind::Key:
    case ColKind::Integer:
    case ColKind::ForeignKey: return QStringLiteral("INTEGER");
    case ColKind::Real: return QStringLiteral("REAL");
    case ColKind::Boolean: return QStringLiteral("BOOLEAN");
    case ColKind::DateTime: return QStringLiteral("DATETIME");
    case ColKind::Binary: return QStringLiteral("BLOB");
    case ColKind::Json: return QStringLiteral("TEXT");
    case ColKind::Text:
    case ColKind::Enum: return width > 0 ? QStringLiteral("VARCHAR(%1)").arg(width) : QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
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
    default: return QStringLiteral("TEXT");
    }
}

QString quote_ident(const QString &name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

}  // namespace tarvalo
