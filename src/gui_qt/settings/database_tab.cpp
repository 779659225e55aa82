/*
 * Offers backup, restore and reset of the database file through three buttons. Each handler first
 * gets the user's answers through prompts(), then calls one maintenance function and reports its
 * outcome, turning a std::exception into an error message. Declining a question or cancelling a
 * file dialog ends the handler before anything is touched. Only a successful reset emits a signal;
 * after a restore the user is asked to restart the application instead.
 */
#include "gui_qt/settings/database_tab.h"
#include "logic/clock.h"

#include "database/database.h"
#include "database/maintenance.h"
#include "gui_qt/utils/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
// Shared by the save and the open dialog; Qt separates the filters with two semicolons.
const QString kFilters = QStringLiteral("Baza SQLite (*.db);;Wszystkie pliki (*)");
}

DatabaseTab::DatabaseTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Działania na bazie danych (tarvalo.db)")));
    auto *backup_button = new QPushButton(QStringLiteral("Wykonaj Kopię Zapasową"));
    auto *restore_button = new QPushButton(QStringLiteral("Przywróć Bazę z Kopii"));
    auto *reset_button = new QPushButton(QStringLiteral("Resetuj Bazę Danych (Usuń dane)"));
    reset_button->setStyleSheet(QStringLiteral("background-color: #ffcccc; color: red;"));
    layout->addWidget(backup_button);
    layout->addWidget(restore_button);
    layout->addSpacing(20);
    layout->addWidget(reset_button);
    layout->addStretch();
    connect(backup_button, &QPushButton::clicked, this, &DatabaseTab::backup);
    connect(restore_button, &QPushButton::clicked, this, &DatabaseTab::restore);
    connect(reset_button, &QPushButton::clicked, this, &DatabaseTab::reset);
}

void DatabaseTab::backup() {
    const QString path = database_path();
    // Tested before the dialog, so the user is not asked for a target when there is nothing to
    // copy. A directory at that path fails the test as well.
    if (!QFileInfo(path).isFile()) {
        prompts().warning(this, QStringLiteral("Błąd"), QStringLiteral("Plik bazy danych nie istnieje: %1").arg(path));
        return;
    }
    // The suggestion is a name built from the current Warsaw time, placed in the home directory;
    // the user may change both.
    const QString target = prompts().save_file(
        this, QStringLiteral("Zapisz kopię"), QDir::home().filePath(backup_file_name(tarvalo::clock::now_warsaw())),
        kFilters);
    // An empty path means that the dialog was cancelled.
    if (target.isEmpty()) return;
    try {
        backup_database(path, target);
        prompts().information(this, QStringLiteral("Sukces"), QStringLiteral("Kopia zapasowa utworzona pomyślnie."));
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"),
                           QStringLiteral("Nie udało się utworzyć kopii: %1").arg(QString::fromUtf8(e.what())));
    }
}

void DatabaseTab::restore() {
    // The warning comes before the file dialog, and a refusal leaves the current database in
    // place.
    if (!prompts().question(this, QStringLiteral("Ostrzeżenie"),
                            QStringLiteral("Przywrócenie bazy nadpisze obecne dane! Kontynuować?"))) {
        return;
    }
    const QString backup = prompts().open_file(this, QStringLiteral("Wybierz plik kopii"), QString(), kFilters);
    if (backup.isEmpty()) return;
    try {
        // The result is the path where the previous database was kept, or empty if there is none
        // to mention.
        const QString kept = restore_database(backup, database_path());
        QString text = QStringLiteral("Baza przywrócona. Zrestartuj aplikację.");
        if (!kept.isEmpty()) text += QStringLiteral("\n\nPoprzednia baza została zachowana w pliku: %1").arg(kept);
        prompts().information(this, QStringLiteral("Sukces"), text);
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"),
                           QStringLiteral("Nie udało się przywrócić bazy: %1").arg(QString::fromUtf8(e.what())));
    }
}

void DatabaseTab::reset() {
    if (!prompts().question(this, QStringLiteral("KRYTYCZNE"),
                            QStringLiteral("To usunie WSZYSTKIE dane (Klientów, Faktury, Ustawienia). Czy na pewno?"))) {
        return;
    }
    if (!prompts().question(this, QStringLiteral("OSTATECZNE POTWIERDZENIE"),
                            QStringLiteral("Czy na pewno chcesz wyczyścić bazę?"))) {
        return;
    }
    // Declared outside the try block because the success message below needs it.
    QString kept;
    try {
        kept = reset_database();
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"),
                           QStringLiteral("Reset nieudany: %1").arg(QString::fromUtf8(e.what())));
        // Leaves before the signal, so listeners do not reload after a failed reset.
        return;
    }
    QString text = QStringLiteral("Baza została zresetowana.");
    if (!kept.isEmpty()) text += QStringLiteral("\n\nPoprzednia baza została zachowana w pliku: %1").arg(kept);
    prompts().information(this, QStringLiteral("Informacja"), text);
    // Emitted last and outside the try block, so an exception from a listener is not reported as a
    // failed reset.
    emit database_reset();
}

}  // namespace tarvalo::gui
