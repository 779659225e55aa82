/*
 * Works out whether the program starts dark and supplies the palette for it. dark_theme_wanted
 * weighs the explicit switches first and calls the detector it is given last;
 * check_system_theme_preference fits that role and turns to the registry reader or the desktop
 * portal, depending on the system name. Both routes turn a failed reading into "light". Nothing is
 * cached, so a repeated detection reads the desktop again.
 */
#include "gui_qt/theme.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>

namespace tarvalo::gui {

std::optional<int> SystemRegistryReader::read_user_dword(const QString &key, const QString &value) const {
#ifdef Q_OS_WIN
    QSettings reg(QStringLiteral("HKEY_CURRENT_USER\\") + key, QSettings::NativeFormat);
    const QVariant v = reg.value(value);
    bool ok = false;
    const int n = v.toInt(&ok);
    // A stored 0 must stay distinct from a missing value, because 0 is what the caller takes for
    // dark; text that is no number counts as missing too.
    if (!v.isValid() || !ok) return std::nullopt;
    return n;
#else
    Q_UNUSED(key);
    Q_UNUSED(value);
    return std::nullopt;
#endif
}

QString system_name() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Darwin");
#else
    return QSysInfo::kernelType();
#endif
}

namespace {
bool portal_prefers_dark() {
    const QString dbus_send = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    if (dbus_send.isEmpty()) return false;
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(dbus_send, {QStringLiteral("--print-reply=literal"), QStringLiteral("--dest=org.freedesktop.portal.Desktop"),
                        QStringLiteral("/org/freedesktop/portal/desktop"),
                        QStringLiteral("org.freedesktop.portal.Settings.Read"),
                        QStringLiteral("string:org.freedesktop.appearance"), QStringLiteral("string:color-scheme")});
    // The portal answers at once or not at all; a hung bus must not hold up start-up.
    if (!p.waitForStarted(2000)) return false;
    // The caller is blocked while this waits: up to 2 s for the start and 3 s for the answer
    // before the process is killed.
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    // The portal's color-scheme is 1 for "prefer dark"; 0 (no preference) and 2 (prefer light) do
    // not match and mean light.
    return QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("uint32 1"));
}
}  // namespace

bool check_system_theme_preference(const QString &system, const RegistryReader &registry) {
    // The name passed in decides, not the platform of the build, so the Windows branch runs
    // anywhere with a substitute reader.
    if (system == QStringLiteral("Windows")) {
        const auto light = registry.read_user_dword(
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
            QStringLiteral("AppsUseLightTheme"));
        return light.has_value() && *light == 0;
    }
    // Every other name comes here, "Darwin" included; without dbus-send on the path the answer is
    // light.
    return portal_prefers_dark();
}

bool check_system_theme_preference() {
    return check_system_theme_preference(system_name(), SystemRegistryReader());
}

bool dark_theme_wanted(const QStringList &arguments, const QByteArray &app_dark_theme_env,
                       const std::function<bool()> &detect) {
    // Only the exact text "1" forces dark; "0" or "true" falls through to the next tests.
    if (app_dark_theme_env == "1") return true;
    if (arguments.contains(QStringLiteral("--dark-mode"))) return true;
    // Asked last because detection may start a process; an empty function means light instead of
    // throwing.
    return detect && detect();
}

QPalette dark_palette() {
    QPalette p;
    // setColor without a group writes the active, inactive and disabled colours at once.
    const auto all = [&p](QPalette::ColorRole role, const char *hex) { p.setColor(role, QColor(QLatin1String(hex))); };
    const auto disabled = [&p](QPalette::ColorRole role, const char *hex) {
        p.setColor(QPalette::Disabled, role, QColor(QLatin1String(hex)));
    };
    all(QPalette::Window, "#2D2D2D");
    all(QPalette::WindowText, "#D2D2D2");
    all(QPalette::Base, "#191919");
    all(QPalette::AlternateBase, "#2D2D2D");
    all(QPalette::ToolTipBase, "#FFFFFF");
    // Black on the white tooltip base: white on white could not be read.
    all(QPalette::ToolTipText, "#000000");
    all(QPalette::Text, "#D2D2D2");
    all(QPalette::Button, "#2D2D2D");
    all(QPalette::ButtonText, "#D2D2D2");
    all(QPalette::BrightText, "#FF0000");
    all(QPalette::Link, "#2A82DA");
    all(QPalette::Highlight, "#2A82DA");
    all(QPalette::HighlightedText, "#FFFFFF");
    // These must follow the calls above, which would otherwise overwrite the disabled group with
    // the normal colours.
    disabled(QPalette::WindowText, "#7F7F7F");
    disabled(QPalette::Text, "#7F7F7F");
    disabled(QPalette::ButtonText, "#7F7F7F");
    disabled(QPalette::Highlight, "#505050");
    disabled(QPalette::HighlightedText, "#7F7F7F");
    // Not part of the classic dark set, but without it Qt keeps the light
    // palette's near-black placeholder, unreadable on the dark base.
    all(QPalette::PlaceholderText, "#7F7F7F");
    return p;
}

void apply_dark_theme(QApplication &app) {
    // Fusion draws its controls from the palette, whereas native styles may ignore parts of it.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(dark_palette());
}

}  // namespace tarvalo::gui
