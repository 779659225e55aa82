#pragma once
// Where an outside service lives and how long to wait for it. The environment
// variable wins (tests point it at a local stand-in), then the settings store
// entry (organisation "Tarvalo"), then the public default.
#include <QString>

namespace tarvalo::net {

struct ServiceEndpoint {
    QString base_url;
    int timeout_ms = 10000;
};

QString service_base_url(const char *env_var, const QString &settings_key, const QString &default_url);
int service_timeout_ms(const char *env_var, const QString &settings_key, int default_ms);

// Time-out shared by the register look-ups (white list, VIES): TARVALO_REGISTER_TIMEOUT_MS,
// else the setting "registers/timeout_ms", else 10 s.
int register_timeout_ms();

}  // namespace tarvalo::net
