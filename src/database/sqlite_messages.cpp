/*
 * Turns the raw text of an SQLite error into a DatabaseError whose message is a Polish sentence
 * the user can act on. The text is lowercased and tried against known phrases from top to bottom,
 * and the first match picks the message and, for some failures, a Fault that callers can branch
 * on. Broken unique rules take a further step that looks up the table and column in the text.
 * Recognised failures send the technical text to the log, while unrecognised ones carry it in the
 * error itself.
 */
#include "database/sqlite_messages.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcSqlite, "database.sqlite")

namespace tarvalo {
namespace {
using Fault = DatabaseError::Fault;

// The column a unique rule names, as the user knows it.
QString duplicate_text(const QString &technical) {
    // Matched against the text in its original case, so the caller must pass the untouched message
    // and not its lowercased copy. If SQLite lists several columns, only the first is captured,
    // and a message without a table and column ends in the general sentence below.
    static const QRegularExpression column(QStringLiteral("UNIQUE constraint failed: ([A-Za-z_]+)\\.([A-Za-z_]+)"));
    const QRegularExpressionMatch m = column.match(technical);
    const QString what = m.hasMatch() ? m.captured(1) + QLatin1Char('.') + m.captured(2) : QString();
    if (what == QLatin1String("invoices.number"))
        return QStringLiteral("Ten numer faktury ma już inna faktura sprzedaży. Zapisz ponownie, aby nadać wolny numer, "
                              "albo wpisz inny numer.");
    if (what == QLatin1String("contractors.nip"))
        return QStringLiteral("Kontrahent o tym numerze NIP już istnieje. Wybierz go z listy zamiast dodawać ponownie.");
    if (what == QLatin1String("users.username")) return QStringLiteral("Użytkownik o tej nazwie już istnieje. Wybierz inną nazwę.");
    return QStringLiteral("Taki wpis już istnieje, a ta wartość nie może się powtarzać. Zmień ją i zapisz ponownie.");
}
}  // namespace

DatabaseError sqlite_failure(const QString &context, const QString &technical) {
    const QString t = technical.toLower();
    QString text;
    // Stays Other unless a branch sets it. Disk I/O errors, a file that cannot be opened and NOT
    // NULL or foreign key failures get their own sentence but still report Other, so a caller can
    // tell them apart only by the text.
    Fault fault = Fault::Other;
    if (t.contains(QLatin1String("database is locked")) || t.contains(QLatin1String("database table is locked")) ||
        t.contains(QLatin1String("database is busy"))) {
        fault = Fault::Busy;
        text = QStringLiteral("Baza danych jest zajęta przez inny program (albo inne okno tego programu), który właśnie "
                              "w niej zapisuje. Zaczekaj chwilę i spróbuj ponownie; jeśli to się powtarza, zamknij "
                              "pozostałe okna programu.");
    } else if (t.contains(QLatin1String("unique constraint failed"))) {
        fault = Fault::Duplicate;
        text = duplicate_text(technical);
    } else if (t.contains(QLatin1String("readonly database")) || t.contains(QLatin1String("read-only"))) {
        fault = Fault::ReadOnly;
        text = QStringLiteral("Baza danych jest tylko do odczytu. Sprawdź uprawnienia do pliku bazy i jego folderu "
                              "albo czy nośnik nie jest zabezpieczony przed zapisem.");
    } else if (t.contains(QLatin1String("disk is full")) || t.contains(QLatin1String("database or disk is full"))) {
        fault = Fault::Full;
        text = QStringLiteral("Brak miejsca na dysku: zmian nie zapisano. Zwolnij miejsce na dysku i spróbuj ponownie.");
    } else if (t.contains(QLatin1String("malformed")) || t.contains(QLatin1String("file is not a database"))) {
        fault = Fault::Damaged;
        text = QStringLiteral("Plik bazy danych jest uszkodzony albo nie jest bazą programu. Przywróć bazę z kopii "
                              "zapasowej (Ustawienia → Baza danych → Przywróć).");
    } else if (t.contains(QLatin1String("disk i/o error"))) {
        text = QStringLiteral("Błąd odczytu lub zapisu dysku z plikiem bazy danych. Sprawdź dysk (lub połączenie z "
                              "dyskiem sieciowym) i spróbuj ponownie.");
    } else if (t.contains(QLatin1String("unable to open database file"))) {
        text = QStringLiteral("Nie można otworzyć pliku bazy danych. Sprawdź, czy plik i jego folder istnieją i czy "
                              "masz do nich dostęp.");
    } else if (t.contains(QLatin1String("not null constraint failed")) || t.contains(QLatin1String("foreign key constraint failed"))) {
        text = QStringLiteral("Zapis odrzucony: brak wymaganej wartości albo wpis wskazuje na nieistniejący element. "
                              "Uzupełnij dane i spróbuj ponownie.");
    }
    // No branch matched. The context and SQLite's own words go into the message, for example
    // "context: no such table: x", and nothing is logged here.
    if (text.isEmpty()) return DatabaseError(QStringLiteral("%1: %2").arg(context, technical));
    qCWarning(lcSqlite).noquote() << context << ':' << technical;
    return DatabaseError(text, fault);
}

}  // namespace tarvalo
