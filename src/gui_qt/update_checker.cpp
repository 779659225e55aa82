/*
 * Fetches a version text from the product site on a worker thread and signals when it is newer
 * than the running version. The constructor fixes the system, the kind of build and the site; run
 * asks should_check, makes one request and passes the answer to _is_newer. That parses both texts
 * into Version values and compares them. The public fields are read by run without a lock, so
 * change them only before the thread starts.
 */
#include "gui_qt/update_checker.h"

#include "gui_qt/theme.h"
#include "gui_qt/utils/settings.h"
#include "net/http_client.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QVector>
#include <optional>

Q_LOGGING_CATEGORY(lcUpdate, "update_checker")

namespace tarvalo::gui {

namespace {
const QString kDefaultSite = QStringLiteral("https://tarvalo.pl");

struct Version {
    QVector<long long> release;
    // Pre-releases sort before the release: a < b < rc, then by number; 3 = none.
    int pre_kind = 3;
    long long pre_number = 0;
};

// Example: "v1.4.0-rc2 (test)" is cut to "v1.4.0-rc2" and gives release {1, 4}, pre_kind 2,
// pre_number 2. Trailing zeros are dropped, so "1.4" and "1.4.0" come out the same.
std::optional<Version> parse_version(const QString &text) {
    static const QRegularExpression re(
        QStringLiteral("^v?(\\d+(?:\\.\\d+)*)(?:[-_.]?(a|alpha|b|beta|rc|c|pre|preview)[-_.]?(\\d*))?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = text.trimmed().section(QLatin1Char(' '), 0, 0);
    const auto m = re.match(head);
    if (!m.hasMatch()) return std::nullopt;
    Version v;
    for (const QString &part : m.captured(1).split(QLatin1Char('.'))) {
        bool ok = false;
        const long long n = part.toLongLong(&ok);
        // A part too large for long long makes the whole text no version.
        if (!ok) return std::nullopt;
        v.release << n;
    }
    while (!v.release.isEmpty() && v.release.last() == 0) v.release.removeLast();
    const QString pre = m.captured(2).toLower();
    if (!pre.isEmpty()) {
        // The first letter is enough: "a" and "alpha" give 0, "b" and "beta" 1, and the rest (rc,
        // c, pre, preview) 2.
        v.pre_kind = pre.startsWith(QLatin1Char('a')) ? 0 : pre.startsWith(QLatin1Char('b')) ? 1 : 2;
        // A missing number counts as 0, so "1.4rc" sorts before "1.4rc1".
        v.pre_number = m.captured(3).isEmpty() ? 0 : m.captured(3).toLongLong();
    }
    return v;
}

int compare(const Version &a, const Version &b) {
    const qsizetype n = std::max(a.release.size(), b.release.size());
    for (qsizetype i = 0; i < n; ++i) {
        // A missing part counts as 0: {1, 4} against {1, 4, 1} is decided at the third place, 0 <
        // 1.
        const long long x = i < a.release.size() ? a.release[i] : 0;
        const long long y = i < b.release.size() ? b.release[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    // Reached only with equal release numbers; 1.4rc1 (2) comes before 1.4 (3).
    if (a.pre_kind != b.pre_kind) return a.pre_kind < b.pre_kind ? -1 : 1;
    if (a.pre_number != b.pre_number) return a.pre_number < b.pre_number ? -1 : 1;
    return 0;
}
}  // namespace

QString update_base_url() {
    const QString env = qEnvironmentVariable("TARVALO_UPDATE_URL");
    if (!env.isEmpty()) return env;
    return app_settings().value(QStringLiteral("update/base_url"), kDefaultSite).toString();
}

bool running_packaged_build() {
#ifdef TARVALO_PACKAGED_BUILD
    return true;
#else
    return qEnvironmentVariableIsSet("APPIMAGE");
#endif
}

UpdateCheckerThread::UpdateCheckerThread(const QString &current_version, QObject *parent)
    : QThread(parent),
      current_version(current_version),
      system(system_name()),
      frozen(running_packaged_build()),
      base_url(update_base_url()) {}

bool UpdateCheckerThread::_is_newer(const QString &current, const QString &remote) {
    const auto c = parse_version(current);
    const auto r = parse_version(remote);
    if (!c || !r) return false;
    return compare(*c, *r) < 0;
}

bool UpdateCheckerThread::should_check() const {
    // On Windows a packaged build is enough. On Linux the APPIMAGE variable is needed as well, so
    // a build made with the packaging option but started outside an AppImage does not check.
    if (!frozen) return false;
    if (system == QStringLiteral("Windows")) return true;
    if (system == QStringLiteral("Linux")) return qEnvironmentVariableIsSet("APPIMAGE");
    return false;
}

void UpdateCheckerThread::run() {
    if (!should_check()) return;
    net::HttpRequest request;
    request.url = net::join_url(base_url, QStringLiteral("/KSEF/version.txt"));
    request.idle_timeout_ms = 5000;
    request.total_timeout_ms = 5000;
    request.max_body_bytes = 64 * 1024;  // a version number
    const net::HttpResponse response = net::send(request);
    if (response.transport_error || response.status != 200) {
        qCInfo(lcUpdate).noquote() << QStringLiteral("Sprawdzanie aktualizacji nieudane: %1 %2")
                                          .arg(response.status)
                                          .arg(response.error_text);
        return;
    }
    // Only the ends are trimmed: words after the first space are ignored by the comparison but
    // still travel with the signal.
    const QString remote = QString::fromUtf8(response.body).trimmed();
    if (_is_newer(current_version, remote)) {
        // Emitted on the worker thread; with the default connection type a receiver living in the
        // GUI thread gets it through its event loop.
        emit update_available(remote, net::join_url(base_url, QStringLiteral("/KSEF")).toString());
    }
}

}  // namespace tarvalo::gui
