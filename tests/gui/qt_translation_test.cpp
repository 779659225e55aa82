// Qt's own texts in Polish once the program has installed Qt's translation.
#include "logic/qt_translation.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Works on the one application object of the test process, so the Polish texts last just as long
// as a test does. Widgets pick up translated texts when they are built, which is why the test
// bodies create theirs after SetUp.
class QtTranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        translator_ = tarvalo::install_qt_translation(*qApp);
        // A fatal failure here skips the test body, but TearDown still runs, hence its check for
        // null.
        ASSERT_NE(translator_, nullptr) << "qtbase_pl.qm missing (package qt6-translations-l10n)";
    }
    void TearDown() override {
        // Other tests expect Qt's untranslated texts.
        if (translator_) QCoreApplication::removeTranslator(translator_);
        delete translator_;
    }
    QTranslator *translator_ = nullptr;
};

TEST_F(QtTranslationTest, StandardButtonsArePolish) {
    QMessageBox question(QMessageBox::Question, QStringLiteral("Pytanie"), QStringLiteral("Usunąć?"),
                         QMessageBox::Yes | QMessageBox::No);
    // Button texts carry an "&" before the shortcut letter; removing it pins the word and leaves
    // the letter free.
    EXPECT_EQ(question.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Tak"));
    EXPECT_EQ(question.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Nie"));

    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Anuluj"));
}

TEST_F(QtTranslationTest, TextFieldContextMenuIsPolish) {
    QLineEdit field(QStringLiteral("1234567890"));
    // Qt hands this menu to the caller, so the test has to delete it.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    // Shortcuts follow a tab in the action's text: "&Cofnij\tCtrl+Z" ends up as "Cofnij".
    for (QAction *a : menu->actions())
        if (!a->isSeparator()) texts << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    for (const char *expected : {"Cofnij", "Wytnij", "Skopiuj", "Wklej", "Zaznacz wszystko"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " not in " << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Select All")));
}

}  // namespace
