/*
 * Checks how the application decides on a dark theme and what applying it changes. The decision
 * function takes arguments, environment value and a desktop query as parameters, so a table of
 * cases can drive it. The desktop query is tested apart, with a fake registry for Windows and a
 * fake dbus-send script for Linux. Tests that touch process-wide state, the search path or the
 * application's style and palette, put it back afterwards.
 */
#include "gui_qt/theme.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tarvalo::test {
namespace {

using gui::check_system_theme_preference;
using gui::dark_theme_wanted;

TEST(DarkThemeDecision, ForcedByEnvironmentOrArgumentWithoutAskingTheDesktop) {
    struct Case {
        QStringList args;
        QByteArray env;
        bool desktop_dark;
        bool dark;
        // Whether the desktop query may run at all; a forced dark theme must be decided without
        // it.
        bool desktop_asked;
    };
    const QStringList plain = {QStringLiteral("tarvalo")};
    const QStringList forced = {QStringLiteral("tarvalo"), QStringLiteral("--x"), QStringLiteral("--dark-mode")};
    const Case cases[] = {
        {forced, "", false, true, false},
        {forced, "0", false, true, false},  // the argument wins whatever the environment says
        {plain, "1", false, true, false},
        {plain, "0", false, false, true},
        {plain, "yes", true, true, true},   // only "1" forces
        {plain, "", true, true, true},
        {plain, "", false, false, true},
    };
    for (const Case &c : cases) {
        // Counts calls of the query, so a case fails when the result is right but the desktop was
        // asked needlessly.
        int asked = 0;
        const bool dark = dark_theme_wanted(c.args, c.env, [&] {
            ++asked;
            return c.desktop_dark;
        });
        EXPECT_EQ(dark, c.dark) << c.args.join(' ').toStdString() << " env=" << c.env.constData();
        EXPECT_EQ(asked > 0, c.desktop_asked) << c.args.join(' ').toStdString() << " env=" << c.env.constData();
    }
}

// Gives the same value for whatever key is requested and records the request, so a test must check
// the key and name itself. The records are mutable because the reading method is const.
class FakeRegistry : public gui::RegistryReader {
public:
    explicit FakeRegistry(std::optional<int> v) : value(v) {}
    std::optional<int> read_user_dword(const QString &key, const QString &name) const override {
        asked_key = key;
        asked_name = name;
        return value;
    }
    std::optional<int> value;
    mutable QString asked_key, asked_name;
};

TEST(SystemThemePreference, WindowsReadsAppsUseLightTheme) {
    // The value says whether light is used, so 0 means dark, and a missing value counts as not
    // dark.
    const std::pair<std::optional<int>, bool> cases[] = {{0, true}, {1, false}, {std::nullopt, false}};
    for (const auto &[value, dark] : cases) {
        FakeRegistry reg(value);
        EXPECT_EQ(check_system_theme_preference(QStringLiteral("Windows"), reg), dark);
        EXPECT_EQ(reg.asked_key, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"));
        EXPECT_EQ(reg.asked_name, QStringLiteral("AppsUseLightTheme"));
    }
}

// A stand-in "dbus-send" first on the search path.
class PortalTheme : public ::testing::Test {
protected:
    // PATH belongs to the whole process, so it is saved here and restored even when a test fails.
    void SetUp() override { old_path_ = qgetenv("PATH"); }
    void TearDown() override { qputenv("PATH", old_path_); }
    // Each call overwrites the previous script, so one test can go through several answers.
    void fake_dbus_send(const QByteArray &script_body) {
        QFile f(dir_.filePath(QStringLiteral("dbus-send")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script_body + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Replaces PATH instead of extending it, so an installed dbus-send cannot be found. The
        // scripts still run, because /bin/sh is an absolute path and they use only shell
        // built-ins.
        qputenv("PATH", dir_.path().toUtf8());
    }
    QTemporaryDir dir_;
    QByteArray old_path_;
};

TEST_F(PortalTheme, DarkOnlyWhenThePortalAnswersColourSchemeOne) {
    // A 0 would mean dark on Windows, so the cases expecting false also show that the registry
    // does not decide on Linux.
    FakeRegistry unused(0);
    struct Case {
        QByteArray script;
        bool dark;
    };
    // Only the answer 1 gives dark. The fourth script prints that answer too but exits with an
    // error, and so must not count.
    const Case cases[] = {
        // Checks it was asked for the colour scheme, as the portal would be.
        {"case \"$*\" in *org.freedesktop.appearance*color-scheme*) echo '   variant       variant          uint32 1';; esac",
         true},
        {"echo '   variant       variant          uint32 0'", false},
        {"echo '   variant       variant          uint32 2'", false},
        {"echo 'uint32 1'; echo 'Error org.freedesktop.DBus' >&2; exit 1", false},
        {"echo 'Error: no portal' >&2; exit 1", false},
    };
    for (const Case &c : cases) {
        fake_dbus_send(c.script);
        EXPECT_EQ(check_system_theme_preference(QStringLiteral("Linux"), unused), c.dark) << c.script.constData();
    }
    // With no dbus-send to start at all, the result is simply not dark.
    qputenv("PATH", QByteArray("/nonexistent"));
    EXPECT_FALSE(check_system_theme_preference(QStringLiteral("Linux"), unused));
}

TEST(DarkTheme, AppliesFusionAndThePalette) {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    // Style and palette are shared by every widget in the process; they are kept here and restored
    // at the end so later tests see the usual look.
    const QPalette before = QApplication::palette();
    const QString style_before = app->style()->name();
    gui::apply_dark_theme(*app);
    const QPalette p = QApplication::palette();
    EXPECT_EQ(app->style()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor(0x2D, 0x2D, 0x2D));
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Base), QColor(0x19, 0x19, 0x19));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Text), QColor(0xD2, 0xD2, 0xD2));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), QColor(0x7F, 0x7F, 0x7F));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Highlight), QColor(0x50, 0x50, 0x50));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), QColor(0x2A, 0x82, 0xDA));
    // Tooltips stay readable: their text differs from their base.
    EXPECT_NE(p.color(QPalette::Active, QPalette::ToolTipText), p.color(QPalette::Active, QPalette::ToolTipBase));
    app->setStyle(style_before);
    QApplication::setPalette(before);
}

}  // namespace
}  // namespace tarvalo::test
