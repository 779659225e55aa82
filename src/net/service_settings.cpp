/*
 * Finds service addresses and timeouts: an environment variable wins over the stored setting,
 * which wins over the built-in default.
 */
#include "net/service_settings.h"

#include <QSettings>

namespace tarvalo::net {

QString service_base_url(const char *env_var, const QString &settings_key, const QString &default_url) {
    const QString from_env = qEnvironmentVariable(env_var).trimmed();
    if (!from_env.isEmpty()) return from_env;
    QSettings settings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo"));
    const QString stored = settings.value(settings_key).toString().trimmed();
    return stored.isEmpty() ? default_url : stored;
}

// Text that is not a number, a value too large for int, zero and negatives count as unset: with
// "0" in the variable and 5000 stored, the result is 5000.
int service_timeout_ms(const char *env_var, const QString &settings_key, int default_ms) {
    bool ok = false;
    const int from_env = qEnvironmentVariable(env_var).trimmed().toInt(&ok);
    if (ok && from_env > 0) return from_env;
    QSettings settings(QStringLiteral("Tarvalo"), QStringLiteral("Tarvalo"));
    const int stored = settings.value(settings_key).toInt(&ok);
    return ok && stored > 0 ? stored : default_ms;
}

int register_timeout_ms() {
    return service_timeout_ms("TARVALO_REGISTER_TIMEOUT_MS", QStringLiteral("registers/timeout_ms"), 10000);
}

}  // namespace tarvalo::net
