#pragma once
// The operating-system account the process runs as, for the log lines of work
// that changes data outside the program's own logins (the command line).
#include <QString>

namespace tarvalo {

// "jan (uid 1000)" on POSIX, "DOMENA\\jan" on Windows; "nieznany" when the
// system does not say.
QString os_user_description();

}  // namespace tarvalo
