/*
 * Describes the account behind the process, by a password database lookup on Unix and by
 * environment variables elsewhere.
 */
#include "logic/os_user.h"

#include <QtGlobal>
#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#include <vector>
#endif

namespace tarvalo {

QString os_user_description() {
#ifdef Q_OS_UNIX
    // The account of the real user id: the environment (USER) may say anything.
    const uid_t uid = getuid();
    // sysconf gives -1 when the system states no limit, hence the fallback size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // A missing entry also returns 0 but leaves found null, so both are tested. pw_name points
    // into buffer.
    const QString name = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found
                             ? QString::fromLocal8Bit(found->pw_name)
                             : QStringLiteral("nieznany");
    return QStringLiteral("%1 (uid %2)").arg(name).arg(uid);
#else
    const QString domain = qEnvironmentVariable("USERDOMAIN");
    const QString name = qEnvironmentVariable("USERNAME");
    if (name.isEmpty()) return QStringLiteral("nieznany");
    return domain.isEmpty() ? name : domain + QLatin1Char('\\') + name;
#endif
}

}  // namespace tarvalo
