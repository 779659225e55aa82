#pragma once
// The dark look of the program and the reading of the desktop's preference.
#include <QByteArray>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QApplication;

namespace tarvalo::gui {

// The one Windows registry value the theme detection reads, behind an
// interface so the decision can be tried without Windows.
class RegistryReader {
public:
    virtual ~RegistryReader() = default;
    // A DWORD under HKEY_CURRENT_USER\<key>; nullopt when the key or value is missing.
    virtual std::optional<int> read_user_dword(const QString &key, const QString &value) const = 0;
};

// The real registry (QSettings' native format); empty everywhere but Windows.
class SystemRegistryReader : public RegistryReader {
public:
    std::optional<int> read_user_dword(const QString &key, const QString &value) const override;
};

// True when the desktop prefers a dark theme. On Windows the registry value
// AppsUseLightTheme == 0; elsewhere the desktop portal's colour scheme read
// through "dbus-send". Every failure means light.
bool check_system_theme_preference();
// The same for a given system name ("Windows", "Linux", ...) and registry.
bool check_system_theme_preference(const QString &system, const RegistryReader &registry);

// The operating system's name as the update check and theme detection use it.
QString system_name();

// The start-up decision: APP_DARK_THEME == "1" or "--dark-mode" among the
// arguments force dark; only otherwise is the desktop asked (`detect`).
bool dark_theme_wanted(const QStringList &arguments, const QByteArray &app_dark_theme_env,
                       const std::function<bool()> &detect);

QPalette dark_palette();
// Fusion style with the dark palette for the whole application.
void apply_dark_theme(QApplication &app);

}  // namespace tarvalo::gui
