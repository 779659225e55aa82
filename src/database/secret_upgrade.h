#pragma once
// Secrets stored by older versions under the key they derived from the
// computer's public facts, moved to the installation's random key.
#include "database/session.h"

namespace tarvalo {

// Every KSeF token, password, certificate and private key of the company rows
// that reads under the old key is encrypted anew under the current one, in
// `s`'s transaction. Writes nothing when there is none; returns how many.
int renew_legacy_secrets(Session &s);

}  // namespace tarvalo
