/*
 * Goes through the secret columns one at a time, collects the values for which SecurityManager
 * returns a renewed token, and writes those back by row id. The writes go through the session's
 * exec, so they share its transaction and are lost unless the caller commits.
 */
#include "database/secret_upgrade.h"

#include "database/models.h"
#include "logic/security.h"

#include <QLoggingCategory>
#include <QSqlField>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcSecretUpgrade, "database.secrets")

namespace tarvalo {
namespace {
// The columns of CompanyConfig that hold Fernet tokens.
const char *const kSecretColumns[] = {
    "ksef_token",                     "ksef_token_test",
    "ksef_cert_content",              "ksef_cert_content_test",
    "ksef_private_key_content",       "ksef_private_key_content_test",
    "ksef_private_key_pass",          "ksef_private_key_pass_test",
    "ksef_signing_cert_content",      "ksef_signing_cert_content_test",
    "ksef_signing_private_key_content", "ksef_signing_private_key_content_test",
    "ksef_signing_private_key_pass",  "ksef_signing_private_key_pass_test",
};
}  // namespace

int renew_legacy_secrets(Session &s) {
    const QSqlRecord columns = s.connection().record(QString::fromLatin1(Table<CompanyConfig>::name));
    int renewed = 0;
    for (const char *name : kSecretColumns) {
        const QString column = QString::fromLatin1(name);
        if (columns.indexOf(column) < 0) continue;  // an older file gains it in the upgrade
        QSqlQuery q = s.query(QStringLiteral("SELECT id, %1 FROM company_config WHERE %1 IS NOT NULL AND length(%1) > 0")
                                  .arg(quote_ident(column)));
        // Renewed tokens are gathered first and the read is finished before the updates, so no row
        // is changed under an open cursor on the same table.
        std::vector<std::pair<qint64, QByteArray>> found;
        while (q.next()) {
            const QVariant v = q.value(1);
            // The same secret may come back as bytes or as text, depending on how it was stored;
            // both become the token's bytes.
            const QByteArray token = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            // A value with no renewed token is left out, so its row is not written.
            if (const auto fresh = SecurityManager::renewed_legacy_token(token)) found.emplace_back(q.value(0).toLongLong(), *fresh);
        }
        q.finish();
        for (const auto &[id, fresh] : found) {
            // Text columns keep text, binary ones bytes, as the screens store them.
            const bool text = columns.field(column).metaType().id() == QMetaType::QString;
            s.exec(QStringLiteral("UPDATE company_config SET %1 = ? WHERE id = ?").arg(quote_ident(column)),
                   {text ? QVariant(QString::fromLatin1(fresh)) : QVariant(fresh), id});
            // Counts values, not rows: one company row with two renewed columns adds 2.
            ++renewed;
        }
    }
    if (renewed > 0) {
        // Only the count is logged, not a column or a value.
        qCInfo(lcSecretUpgrade).noquote() << QStringLiteral("Przeniesiono %1 sekretów na losowy klucz instalacji.").arg(renewed);
    }
    return renewed;
}

}  // namespace tarvalo
