// The JPK tab of the declarations screen: one row per month with the file
// buttons, and the actions that write the files.
#include "database/database.h"
#include "gui_qt/declarations_tables.h"
#include "gui_qt/declarations_view.h"
#include "gui_qt/utils/prompts.h"
#include "logic/jpk_error.h"
#include "logic/jpk_service.h"
#include "logic/money.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace tarvalo::gui {

namespace {
// Many rows repeat the same button text, so the accessible name also carries the period to tell
// them apart for a screen reader.
QPushButton *button(const QString &text, const QString &tooltip, const QString &accessible) {
    auto *b = new QPushButton(text);
    b->setToolTip(tooltip);
    b->setAccessibleName(accessible);
    return b;
}
// Pads with a zero so that file names sort by month: 3 gives 03 and 12 stays 12.
QString two_digits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
}  // namespace

// Rebuilds the whole table on each call. Dropping the rows also drops the old buttons with their
// connections, so a switch between monthly and quarterly leaves no handler behind.
void DeclarationsView::render_jpk_table(bool quarterly) {
    jpk_table_->clear();
    jpk_table_->setRowCount(0);
    jpk_table_->setColumnCount(4);
    jpk_table_->setHorizontalHeaderLabels({QStringLiteral("Okres"), QStringLiteral("Złożenie"), QStringLiteral("Korekta"),
                                           QStringLiteral("Inne")});
    jpk_table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c) jpk_table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    const int y = year();
    // The official schemas cover these years only.
    const bool v7_covered = y >= kJpkV7FirstYear;
    const bool fa_covered = y <= kJpkFaLastYear;
    for (int m = 1; m <= 12; ++m) {
        // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2. Only months
        // 3, 6, 9 and 12 close a quarter, and only there does the quarterly tooltip promise the
        // declaration as well.
        const int q = (m - 1) / 3 + 1;
        const bool with_declaration = m % 3 == 0;
        QString period = QStringLiteral("%1 %2").arg(month_name(m)).arg(y);
        if (quarterly) period += QStringLiteral(" (Kwartał %1)").arg(q);
        jpk_table_->insertRow(m - 1);
        auto *item = new QTableWidgetItem(period);
        // Leaving out the editable flag keeps the period from being overtyped.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        jpk_table_->setItem(m - 1, 0, item);

        const QString kind = quarterly ? QStringLiteral("JPK_V7K") : QStringLiteral("JPK_V7M");
        const QString file_tip = !quarterly       ? QStringLiteral("Generuj JPK_V7M - Miesięczny")
                                 : with_declaration ? QStringLiteral("Generuj JPK_V7K - Ewidencja + Deklaracja")
                                                    : QStringLiteral("Generuj JPK_V7K - Tylko Ewidencja");
        const QString fix_tip = !quarterly       ? QStringLiteral("Korekta Miesięczny")
                                : with_declaration ? QStringLiteral("Korekta Ewidencja + Deklaracja")
                                                   : QStringLiteral("Korekta Tylko Ewidencja");
        auto *file = button(QStringLiteral("Generuj ") + kind, file_tip, QStringLiteral("Generuj %1: %2").arg(kind, period));
        auto *fix = button(QStringLiteral("Korekta"), fix_tip, QStringLiteral("Korekta: %1").arg(period));
        fix->setStyleSheet(QStringLiteral("color: red;"));
        auto *fa = button(QStringLiteral("JPK_FA"), QStringLiteral("Generuj JPK_FA"), QStringLiteral("JPK_FA: %1").arg(period));
        // A disabled V7 button gets the reason as its tooltip in place of the description.
        for (QPushButton *b : {file, fix}) {
            b->setEnabled(v7_covered);
            if (!v7_covered) b->setToolTip(QStringLiteral("Schemat JPK_V7 (3) obejmuje okresy od %1 roku").arg(kJpkV7FirstYear));
        }
        fa->setEnabled(fa_covered);
        // An empty quarter is what makes generate_jpk_v7 choose the monthly kind. The lambdas copy
        // month and quarter because they run long after this loop has ended.
        const std::optional<int> quarter = quarterly ? std::optional<int>(q) : std::nullopt;
        connect(file, &QPushButton::clicked, this, [this, m, quarter] { generate_jpk_v7(m, quarter, false); });
        connect(fix, &QPushButton::clicked, this, [this, m, quarter] { generate_jpk_v7(m, quarter, true); });
        connect(fa, &QPushButton::clicked, this, [this, m] { generate_jpk_fa(m); });
        jpk_table_->setCellWidget(m - 1, 1, file);
        jpk_table_->setCellWidget(m - 1, 2, fix);
        jpk_table_->setCellWidget(m - 1, 3, fa);
    }
    fit_rows(jpk_table_);
}

// Writes the V7 file for one month; a present quarter selects JPK_V7K. The proposed name shows
// every choice: March 2026, first quarter, as a correction, gives JPK_V7K_2026_03_Q1_KOREKTA.xml.
void DeclarationsView::generate_jpk_v7(int month, std::optional<int> quarter, bool is_correction) {
    const QString kind = quarter ? QStringLiteral("JPK_V7K") : QStringLiteral("JPK_V7M");
    QString name = QStringLiteral("%1_%2_%3").arg(kind).arg(year()).arg(two_digits(month));
    if (quarter) name += QStringLiteral("_Q%1").arg(*quarter);
    if (is_correction) name += QStringLiteral("_KOREKTA");
    name += QStringLiteral(".xml");
    // A blank field stays nullopt and is passed on as such, which is different from a typed 0.
    // Text that is not an amount, or a negative one, stops here before a file is asked for; an
    // accepted amount is rounded to whole złoty.
    std::optional<long long> surplus;
    if (!surplus_->text().trimmed().isEmpty()) {
        bool ok = false;
        const double typed = parse_amount(surplus_->text(), &ok);
        if (!ok || typed < 0) {
            prompts().warning(this, QStringLiteral("Błąd"), QStringLiteral("Nadwyżka z poprzedniej deklaracji musi być kwotą nieujemną."));
            surplus_->setFocus();
            return;
        }
        surplus = round_to_whole(typed);
    }
    const QString path = prompts().save_file(this, QStringLiteral("Zapisz %1").arg(kind), name, QStringLiteral("Pliki XML (*.xml)"));
    // An empty path means the user closed the file dialog, so nothing is generated or reported.
    if (path.isEmpty()) return;
    try {
        Session s = get_db();
        JpkService(s).generate_jpk_v7m(year(), month, path, quarter, is_correction, surplus);
        // Comes after the generation, so an exception there leaves the session uncommitted. Both
        // handlers return, which keeps the success message for a run that got this far.
        s.commit();
    } catch (const JpkError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Nie udało się wygenerować JPK:\n") + e.message());
        return;
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Nie udało się wygenerować JPK:\n") + QString::fromUtf8(e.what()));
        return;
    }
    prompts().information(this, QStringLiteral("Sukces"), QStringLiteral("Plik %1 został wygenerowany pomyślnie.").arg(path));
}

// Asks for the voivodeship and county when the company's record lacks them. True lets the caller
// go on, also when there was nothing to ask; false means the user gave up.
bool DeclarationsView::complete_company_address() {
    Session s = get_db();
    auto config = s.first<CompanyConfig>();
    if (!config) return true;  // the service says what is missing
    const QString country = config->country_code.trimmed().toUpper();
    // A blank country code counts as Polish; with any other country the two fields are not asked
    // for.
    if (!country.isEmpty() && country != QLatin1String("PL")) return true;
    bool changed = false;
    // The pairs of member pointer and label let one loop handle both fields. With the voivodeship
    // stored and the county holding only spaces, just the county is asked for.
    for (auto [field, label] : {std::pair{&CompanyConfig::voivodeship, QStringLiteral("Województwo:")},
                                std::pair{&CompanyConfig::county, QStringLiteral("Powiat:")}}) {
        if (!((*config).*field).trimmed().isEmpty()) continue;
        const auto typed = prompts().get_text(this, QStringLiteral("Dane adresowe firmy (JPK_FA)"), label);
        // Giving up on the second question returns before the update below, so the first answer is
        // not stored on its own.
        if (!typed || typed->trimmed().isEmpty()) return false;
        (*config).*field = typed->trimmed();
        changed = true;
    }
    if (changed) {
        s.update(*config);
        s.commit();
    }
    return true;
}

// The file name follows the period: April 2025 gives JPK_FA_2025_04.xml, and with quarter 2 it is
// JPK_FA_2025_Q2.xml.
void DeclarationsView::generate_jpk_fa(int month, std::optional<int> quarter) {
    const QString name = quarter ? QStringLiteral("JPK_FA_%1_Q%2.xml").arg(year()).arg(*quarter)
                                 : QStringLiteral("JPK_FA_%1_%2.xml").arg(year()).arg(two_digits(month));
    const QString path = prompts().save_file(this, QStringLiteral("Zapisz JPK_FA"), name, QStringLiteral("Pliki XML (*.xml)"));
    if (path.isEmpty()) return;
    try {
        // Runs before the service's session is opened, so the answers are already committed when
        // the file is generated. It stands inside the try because its own database work can fail
        // too; when the user gives up, the method ends without a message.
        if (!complete_company_address()) return;
        Session s = get_db();
        JpkService(s).generate_jpk_fa(year(), month, path, quarter);
    } catch (const JpkError &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Nie udało się wygenerować JPK_FA:\n") + e.message());
        return;
    } catch (const std::exception &e) {
        prompts().critical(this, QStringLiteral("Błąd"), QStringLiteral("Nie udało się wygenerować JPK_FA:\n") + QString::fromUtf8(e.what()));
        return;
    }
    prompts().information(this, QStringLiteral("Sukces"), QStringLiteral("Plik %1 został wygenerowany pomyślnie.").arg(path));
}

}  // namespace tarvalo::gui
