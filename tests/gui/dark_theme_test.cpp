// Coloured texts and the invoice page stay readable in the dark theme, while
// the light theme keeps the colours the screens name.
#include "gui/settlement_fixture.h"
#include "logic/clock.h"
#include "gui_qt/invoice_preview.h"
#include "gui_qt/ksef_settings_tab.h"
#include "gui_qt/nip_entry_dialog.h"
#include "gui_qt/payment_row_widget.h"
#include "gui_qt/payments_tab.h"
#include "gui_qt/invoice_table_model.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/settings/users_tab.h"
#include "gui_qt/settlements/settlements_model.h"
#include "gui_qt/settlements/settlements_view.h"
#include "gui_qt/status_colors.h"
#include "gui_qt/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>

using namespace tarvalo;
using namespace tarvalo::gui;

namespace {

// The application in the dark theme for the life of the object.
class DarkTheme {
public:
    DarkTheme() : saved_(QApplication::palette()) { QApplication::setPalette(dark_palette()); }
    ~DarkTheme() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

class DarkThemeTest : public test::SettlementScreenTest {};

// The text colour a label's style sheet gives.
QColor style_colour(const QLabel *label) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("color: *([#\\w]+)")).match(label->styleSheet());
    return m.hasMatch() ? QColor(m.captured(1)) : QColor();
}

// The text colour a cell of the settlements list is drawn in.
QColor foreground(const SettlementsView &view, int row, int column) {
    return view.model()->index(row, column).data(Qt::ForegroundRole).value<QBrush>().color();
}

TEST_F(DarkThemeTest, SettlementTypesAndRemaindersReadOnTheDarkBase) {
    add(QStringLiteral("FV/1"), 100.0, 100.0);  // settled: green
    add(QStringLiteral("FV/2"), 100.0, 30.0);   // partial: orange
    add(QStringLiteral("FV/3"), 100.0, 0.0);    // unpaid: red
    add(QStringLiteral("FV/4"), 100.0, 150.0);  // refund: blue, the sale's type blue too
    add(QStringLiteral("FZ/1"), 100.0, 0.0, std::nullopt, InvoiceCategory::PURCHASE);  // purchase: orange
    {
        // Light: the named colours themselves.
        SettlementsView view;
        ASSERT_EQ(view.model()->rowCount(), 5);
        bool saw_blue = false;
        for (int r = 0; r < view.model()->rowCount(); ++r) {
            saw_blue = saw_blue || foreground(view, r, 0) == QColor(QStringLiteral("blue"));
        }
        EXPECT_TRUE(saw_blue);
    }
    DarkTheme dark;
    SettlementsView view;
    const QColor base = view.table()->palette().color(QPalette::Base);
    ASSERT_LT(base.lightness(), 128);
    ASSERT_EQ(view.model()->rowCount(), 5);
    for (int r = 0; r < view.model()->rowCount(); ++r) {
        for (int column : {0, 7}) {
            const QColor fg = foreground(view, r, column);
            SCOPED_TRACE(view.model()->index(r, 1).data().toString().toStdString() + " column " + std::to_string(column));
            EXPECT_GE(contrast_ratio(fg, base), 4.5) << fg.name().toStdString();
        }
    }
    // The hue survives: blue stays bluest, red reddest.
    const QColor blue = text_colour_on(QColor(QStringLiteral("blue")), view.table()->palette());
    EXPECT_GT(blue.blue(), blue.red());
    const QColor red = text_colour_on(QColor(QStringLiteral("red")), view.table()->palette());
    EXPECT_GT(red.red(), red.green());
    // The measure: the named blue on the dark base was far below what can be read.
    EXPECT_LT(contrast_ratio(QColor(QStringLiteral("blue")), base), 3.0);
}

TEST_F(DarkThemeTest, CorrectionRowsOfTheInvoiceListReadOnTheDarkBase) {
    {
        Session s = get_db();
        Invoice inv;
        inv.number = QStringLiteral("KOR/1");
        inv.type = InvoiceType::KOREKTA;
        inv.date_issue = QDateTime(tarvalo::clock::today(), QTime(9, 0));
        s.insert(inv);
        s.commit();
    }
    DarkTheme dark;
    InvoiceView view(InvoiceCategory::SALES);
    ASSERT_EQ(view.model()->rowCount(), 1);
    const QColor fg = view.model()->index(0, InvoiceTableModel::kNumber).data(Qt::ForegroundRole).value<QBrush>().color();
    EXPECT_GE(contrast_ratio(fg, view.table()->palette().color(QPalette::Base)), 4.5) << fg.name().toStdString();
    EXPECT_GT(fg.red(), fg.blue());  // still the correction's orange
}

// The users' permission marks: dark green and red were 2:1 on the dark base.
TEST_F(DarkThemeTest, PermissionMarksReadOnTheDarkBase) {
    {
        Session s = get_db();
        User u;
        u.username = QStringLiteral("jan");
        u.perm_send_ksef = u.perm_settings = true;
        s.insert(u);
        s.commit();
    }
    DarkTheme dark;
    UsersTab tab;
    tab.load_users();
    QTableWidget *t = tab.table();
    const QColor base = t->palette().color(QPalette::Base);
    ASSERT_GE(t->rowCount(), 1);
    bool saw_yes = false, saw_no = false;
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 2; c < t->columnCount(); ++c) {
            const QTableWidgetItem *item = t->item(r, c);
            const QColor fg = item->foreground().color();
            EXPECT_GE(contrast_ratio(fg, base), 4.5) << item->text().toStdString() << " " << fg.name().toStdString();
            (fg.green() > fg.red() ? saw_yes : saw_no) = true;
        }
    EXPECT_TRUE(saw_yes && saw_no);  // green marks and red marks both shown, each readable
}

TEST_F(DarkThemeTest, StyledStatusTextsReadOnTheDarkWindow) {
    const struct {
        const char *what;
        double total, paid;
        const char *light;  // the colour the light theme names
    } cases[] = {{"remainder", 100.0, 40.0, "red"}, {"overpayment", 100.0, 130.0, "blue"}, {"covered", 100.0, 100.0, "green"}};
    for (bool dark : {false, true}) {
        std::optional<DarkTheme> theme;
        if (dark) theme.emplace();
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (dark ? " dark" : " light"));
            PaymentsTab tab;
            if (tab.rows().isEmpty()) tab.add_row();
            tab.set_total(c.total);
            tab.rows().front()->amount_edit()->setText(QString::number(c.paid));
            emit tab.rows().front()->amount_edit()->editingFinished();
            tab.refresh_summary();
            const QColor fg = style_colour(tab.remainder_label());
            ASSERT_TRUE(fg.isValid()) << tab.remainder_label()->styleSheet().toStdString();
            if (dark) {
                EXPECT_GE(contrast_ratio(fg, tab.palette().color(QPalette::Window)), 4.5) << fg.name().toStdString();
            } else {
                EXPECT_EQ(fg, QColor(QLatin1String(c.light)));
            }
        }
    }
    DarkTheme dark;
    KsefSettingsTab ksef;
    const QLabel *hint = nullptr;
    for (const QLabel *l : ksef.findChildren<QLabel *>()) {
        if (l->accessibleName() == QStringLiteral("Aplikacja KSeF środowiska testowego")) hint = l;
    }
    ASSERT_NE(hint, nullptr);
    EXPECT_GE(contrast_ratio(style_colour(hint), ksef.palette().color(QPalette::Window)), 4.5);
    // Grey hints too ("Zostaw puste pola…" was 3.5:1).
    NipEntryDialog nip;
    int hints = 0;
    for (const QLabel *l : nip.findChildren<QLabel *>()) {
        if (!l->styleSheet().contains(QStringLiteral("color"))) continue;
        ++hints;
        EXPECT_GE(contrast_ratio(style_colour(l), nip.palette().color(QPalette::Window)), 4.5) << l->text().toStdString();
    }
    EXPECT_EQ(hints, 1);
}

TEST_F(DarkThemeTest, TheInvoicePageIsShownOnWhitePaper) {
    const Invoice inv = add(QStringLiteral("FV/9"), 123.0);
    DarkTheme dark;
    InvoicePreviewDialog preview(inv.id);
    preview.resize(700, 700);
    preview.show();
    QTextBrowser *page = nullptr;
    for (QTextBrowser *b : preview.findChildren<QTextBrowser *>()) {
        if (b->accessibleName() == QStringLiteral("Wizualizacja Faktury")) page = b;
    }
    ASSERT_NE(page, nullptr);
    // Most of the page is blank paper: white, not the theme's dark base.
    const QImage shot = page->viewport()->grab().toImage();
    qint64 light = 0, dark_pixels = 0;
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) {
            const int l = shot.pixelColor(x, y).lightness();
            light += l > 240;
            dark_pixels += l < 60;
        }
    }
    EXPECT_GT(light, 4 * dark_pixels) << light << " light, " << dark_pixels << " dark";
}

}  // namespace
