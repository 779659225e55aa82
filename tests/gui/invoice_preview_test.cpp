// The invoice preview dialog: its tabs, the stored document, the KSeF/UPO tab
// in each state, and the exports written byte for byte.
#include "gui_qt/invoice_preview.h"
#include "gui_qt/ksef_upo_tab.h"
#include "logic/clock.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/qt_print.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>

namespace tarvalo::test {
namespace {

using Kind = gui::ScriptedPrompts::Kind;

// The fixture set gives one stored invoice per kind, and set_ keeps their ids. Tests change a row
// through the database before building the dialog on its id, then compare what the dialog shows
// with what the row holds.
class InvoicePreview : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Session s = get_db();
        set_ = insert_fixture_set(s);
    }
    // Reads the row through a new session, so the result is what the database holds at that moment
    // and not a copy kept by an open dialog. The row has to exist, since the result is
    // dereferenced unchecked.
    Invoice stored(InvoiceKind kind) {
        Session s = get_db();
        return *s.get<Invoice>(set_.invoices.at(kind).id);
    }
    // Edits a copy of the row and commits it. The returned copy already carries the edit and the
    // id, so callers open a dialog on it without reading again. Call it before the dialog is
    // built.
    Invoice change(InvoiceKind kind, const std::function<void(Invoice &)> &edit) {
        Session s = get_db();
        Invoice inv = *s.get<Invoice>(set_.invoices.at(kind).id);
        edit(inv);
        s.update(inv);
        s.commit();
        return inv;
    }
    // An unreadable file gives the same empty array as an empty one, so compare the result with
    // something non-empty. Without QIODevice::Text line endings are not translated, which the byte
    // comparisons depend on.
    static QByteArray file_bytes(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray official_upo() { return file_bytes(QStringLiteral(TARVALO_TEST_DATA "/ksef/upo-faktura.xml")); }

    FixtureSet set_;
};

TEST_F(InvoicePreview, ShowsThePageAndStoresTheCanonicalDocumentOnce) {
    const qint64 id = set_.invoices.at(InvoiceKind::Transfer).id;
    // The third argument picks the tab the dialog opens on: 2 is the XML view. The second dialog
    // below leaves it out and gets 0.
    gui::InvoicePreviewDialog dialog(id, nullptr, 2);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Podgląd Faktury"));
    ASSERT_EQ(dialog.tabs()->count(), 3);
    EXPECT_EQ(dialog.tabs()->tabText(0), QStringLiteral("Wizualizacja Faktury"));
    EXPECT_EQ(dialog.tabs()->tabText(1), QStringLiteral("Szczegóły KSeF / UPO"));
    EXPECT_EQ(dialog.tabs()->tabText(2), QStringLiteral("Podgląd XML (Faktura)"));
    EXPECT_EQ(dialog.tabs()->currentIndex(), 2);
    EXPECT_TRUE(dialog.page_view()->toPlainText().contains(QStringLiteral("FV/2/03/2026")));
    EXPECT_TRUE(dialog.page_view()->toPlainText().contains(QStringLiteral("OFFLINE")));

    // Read after the dialog was built, because opening a sales invoice is what fills ksef_xml. The
    // last test opens this same fixture row as a purchase and finds the field still empty.
    const QString xml = stored(InvoiceKind::Transfer).ksef_xml;
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_EQ(dialog.xml_view()->toPlainText(), xml);
    // Canonical form: no declaration, no indentation between elements.
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Naglowek>")));
    EXPECT_FALSE(xml.contains(QStringLiteral(">\n")));
    dialog.accept();

    gui::InvoicePreviewDialog again(id);
    EXPECT_EQ(stored(InvoiceKind::Transfer).ksef_xml, xml);  // kept, never regenerated
    EXPECT_EQ(again.tabs()->currentIndex(), 0);
}

TEST_F(InvoicePreview, TheDuplicateIsTheStoredInvoiceMarkedAndDatedToday) {
    const qint64 id = set_.invoices.at(InvoiceKind::Transfer).id;
    gui::InvoicePreviewDialog dialog(id);
    // The unmarked text is kept as the reference: the action works as a toggle, so triggering it a
    // second time has to bring back exactly this text.
    const QString plain = dialog.page_view()->toPlainText();
    const Invoice before = stored(InvoiceKind::Transfer);
    ASSERT_NE(dialog.duplicate_action(), nullptr);
    EXPECT_EQ(dialog.duplicate_action()->text(), QStringLiteral("Duplikat"));
    EXPECT_FALSE(plain.contains(QStringLiteral("DUPLIKAT")));
    dialog.duplicate_action()->trigger();
    const QString marked = dialog.page_view()->toPlainText();
    EXPECT_TRUE(marked.contains(QStringLiteral("DUPLIKAT")));
    EXPECT_TRUE(marked.contains(QStringLiteral("Data wystawienia duplikatu:")));
    // The expected day comes from the program's own clock and not from QDate::currentDate().
    EXPECT_TRUE(marked.contains(tarvalo::clock::today().toString(QStringLiteral("dd.MM.yyyy"))));
    EXPECT_TRUE(marked.contains(QStringLiteral("FV/2/03/2026")));
    EXPECT_TRUE(dialog.generate_html().contains(QStringLiteral("DUPLIKAT")));  // what is printed and exported
    dialog.duplicate_action()->trigger();
    EXPECT_EQ(dialog.page_view()->toPlainText(), plain);
    // The duplicate mark lives in the view alone. The row is read again to show that neither the
    // number nor the stored document was touched.
    const Invoice after = stored(InvoiceKind::Transfer);
    EXPECT_EQ(after.number, before.number);
    EXPECT_EQ(after.ksef_xml, before.ksef_xml);
}

TEST_F(InvoicePreview, KsefTabInEachState) {
    const QString number = QStringLiteral("5265877635-20250916-0200A0D6723E-C2");
    // Each row edits the same invoice into one state. A null text skips the exact comparison,
    // while "" demands an empty view. "purchase" and "awaiting" share the KSeF number and differ
    // in category, which alone changes the status and the text.
    const struct {
        const char *name;
        std::function<void(Invoice &)> edit;
        const char *status, *colour, *text;
        bool can_save;
    } states[] = {
        {"not sent", [](Invoice &) {}, "Faktura niewysłana do KSeF", "gray", "", false},
        {"purchase", [&](Invoice &i) { i.category = InvoiceCategory::PURCHASE; i.ksef_number = number; },
         "POBRANA Z KSEF", "#0288D1", "Brak UPO dla faktur zakupowych (pobranych).", false},
        {"awaiting", [&](Invoice &i) { i.ksef_number = number; }, "WYSŁANA - OCZEKIWANIE NA UPO", "orange",
         "Brak UPO w bazie. Pobierz UPO z menu faktury aby zobaczyć szczegóły.", false},
        {"confirmed", [&](Invoice &i) { i.ksef_number = number; i.upo_xml = QString::fromUtf8(official_upo()); },
         "WYSŁANA I POTWIERDZONA (UPO)", "green", nullptr, true},
    };
    for (const auto &st : states) {
        SCOPED_TRACE(st.name);
        // The edit is committed before the dialog loads the invoice. Tab 1 is the KSeF tab.
        const Invoice inv = change(InvoiceKind::Cash, st.edit);
        gui::InvoicePreviewDialog dialog(inv.id, nullptr, 1);
        gui::KsefUpoTab *tab = dialog.ksef_tab();
        EXPECT_EQ(tab->status_label()->text(), QString::fromUtf8(st.status));
        EXPECT_TRUE(tab->status_label()->styleSheet().contains(QString::fromUtf8(st.colour)));
        EXPECT_EQ(tab->save_button()->isEnabled(), st.can_save);
        if (st.text) {
            EXPECT_EQ(tab->text_view()->toPlainText(), QString::fromUtf8(st.text));
        }
        if (st.can_save) {
            EXPECT_TRUE(tab->text_view()->toPlainText().startsWith(QStringLiteral("<?xml version=\"1.0\"")));
            // The view shows a re-indented copy with four spaces per level, whereas the sample
            // itself is indented with tabs. What is shown is therefore not what gets saved.
            EXPECT_TRUE(tab->text_view()->toPlainText().contains(QStringLiteral("\n    <NazwaPodmiotuPrzyjmujacego>")));
            // This number comes out of the UPO sample and not from the invoice row, so it proves
            // that the fields are read from the confirmation.
            EXPECT_EQ(tab->field(QStringLiteral("Numer Faktury (UPO):")), QStringLiteral("FA/XVQUD-9997622510/04/2027"));
            EXPECT_EQ(tab->field(QStringLiteral("Tryb wysyłki:")), QStringLiteral("Online"));
        } else if (inv.category == InvoiceCategory::PURCHASE) {
            // With no UPO to read, a purchase still shows the KSeF number that the edit put on the
            // invoice. The document hash has no such source and stays a dash.
            EXPECT_EQ(tab->field(QStringLiteral("Numer KSeF Dokumentu:")), number);
            EXPECT_EQ(tab->field(QStringLiteral("Data Wystawienia (UPO):")), QStringLiteral("2026-03-02 10:00:00"));
            EXPECT_EQ(tab->field(QStringLiteral("Skrót dokumentu:")), QStringLiteral("-"));
        } else {
            EXPECT_EQ(tab->field(QStringLiteral("NIP Sprzedawcy:")), QStringLiteral("-"));
        }
        // Undoes the state before the next round. If the PURCHASE category stayed on, the
        // "awaiting" round would show a downloaded purchase instead.
        change(InvoiceKind::Cash, [](Invoice &i) {
            i.category = InvoiceCategory::SALES;
            i.ksef_number.clear();
            i.upo_xml.clear();
        });
    }
}

TEST_F(InvoicePreview, SavesTheUpoAndTheDocumentByteForByte) {
    const QByteArray upo = official_upo();  // tab-indented, LF, as KSeF sent it
    const Invoice inv = change(InvoiceKind::Cash, [&](Invoice &i) {
        i.ksef_number = QStringLiteral("5265877635-20250916-0200A0D6723E-C2");
        i.upo_xml = QString::fromUtf8(upo);
        // LF, CRLF, a tab and a non-ASCII letter in one text: newline translation, re-indenting or
        // a wrong encoding would each change the bytes compared below.
        i.ksef_xml = QStringLiteral("<?xml version=\"1.0\"?>\n<Faktura>\r\n\tś</Faktura>\n");
    });
    gui::InvoicePreviewDialog dialog(inv.id);
    const QString upo_file = data_->file(QStringLiteral("UPO_FV_1_03_2026.xml"));
    // Scripts the path that the next file dialog returns. The name proposed to the user is checked
    // separately, with the slashes of the invoice number turned into underscores.
    prompts_.files = {upo_file};
    dialog.ksef_tab()->save_upo();
    EXPECT_TRUE(prompts_.saw(Kind::SaveFile, QStringLiteral("Zapisz UPO XML"), QStringLiteral("UPO_FV_1_03_2026.xml")));
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("Zapisano"), QStringLiteral("Plik UPO został zapisany.")));
    // Compared with the original sample, so the re-indented text of the view must not be what
    // reaches the file.
    EXPECT_EQ(file_bytes(upo_file), upo);

    const QString xml_file = data_->file(QStringLiteral("Faktura.xml"));
    prompts_.files = {xml_file};
    dialog.save_xml();
    EXPECT_TRUE(prompts_.saw(Kind::SaveFile, QStringLiteral("Zapisz XML"), QStringLiteral("Faktura_FV_1_03_2026.xml")));
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("XML"), QStringLiteral("Zapisano pomyślnie.")));
    EXPECT_EQ(file_bytes(xml_file), inv.ksef_xml.toUtf8());

    // Cancelled dialogs write nothing; a folder that does not exist is a failure.
    prompts_.clear();
    // clear() dropped the scripted path too, so the file dialog counts as cancelled. The one
    // prompt left is that dialog itself, with no message after it.
    dialog.save_xml();
    EXPECT_EQ(prompts_.shown.size(), 1);
    // The folder "brak" is never created, so the file cannot be opened for writing and the error
    // branch runs.
    prompts_.files = {data_->file(QStringLiteral("brak/x.xml"))};
    dialog.ksef_tab()->save_upo();
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->kind, Kind::Critical);
    EXPECT_TRUE(prompts_.last()->text.startsWith(QStringLiteral("Nie udało się zapisać pliku: ")));
}

TEST_F(InvoicePreview, PdfExportReportsWhatHappened) {
    gui::InvoicePreviewDialog dialog(set_.invoices.at(InvoiceKind::ManyLines).id);
    const QString pdf = data_->file(QStringLiteral("f.pdf"));
    prompts_.files = {pdf};
    dialog.export_pdf();
    EXPECT_TRUE(prompts_.saw(Kind::SaveFile, QStringLiteral("Zapisz PDF"), QStringLiteral("Faktura_FV_11_03_2026.pdf")));
    EXPECT_TRUE(prompts_.saw(Kind::Information, QStringLiteral("PDF"), QStringLiteral("Zapisano pomyślnie.")));
    // A PDF file begins with this signature, so a real document was written and not just an empty
    // file.
    EXPECT_TRUE(file_bytes(pdf).startsWith("%PDF"));

    prompts_.clear();
    prompts_.files = {data_->file(QStringLiteral("brak/f.pdf"))};
    dialog.export_pdf();
    ASSERT_NE(prompts_.last(), nullptr);
    EXPECT_EQ(prompts_.last()->kind, Kind::Critical);
    EXPECT_EQ(prompts_.last()->title, QStringLiteral("Błąd"));
    // The success message of the first export was cleared above, so a match here could come only
    // from the failed one.
    EXPECT_FALSE(prompts_.saw(Kind::Information, QStringLiteral("PDF"), QStringLiteral("Zapisano pomyślnie.")));
}

TEST_F(InvoicePreview, PurchaseWithoutDocumentAndMissingCompany) {
    // The category changes before any dialog has opened this invoice, so no document has been
    // stored for it yet.
    const Invoice inv = change(InvoiceKind::Transfer, [](Invoice &i) { i.category = InvoiceCategory::PURCHASE; });
    {
        gui::InvoicePreviewDialog dialog(inv.id, nullptr, 2);
        // Opening a purchase must not generate a document: it would be a made-up one in place of
        // the seller's.
        EXPECT_TRUE(stored(InvoiceKind::Transfer).ksef_xml.isEmpty());
        EXPECT_FALSE(dialog.page_view()->toPlainText().contains(QStringLiteral("OFFLINE")));
        dialog.save_xml();
        EXPECT_TRUE(prompts_.saw(Kind::Warning, QStringLiteral("Brak dokumentu"),
                                 QStringLiteral("Faktura zakupowa nie ma dokumentu FA(3) pobranego z KSeF.")));
    }
    {
        Session s = get_db();
        s.exec(QStringLiteral("DELETE FROM company_config"));
        s.commit();
    }
    // The company row is gone by now. The dialog still has to open, with an error text in place of
    // the page.
    gui::InvoicePreviewDialog dialog(set_.invoices.at(InvoiceKind::Cash).id);
    EXPECT_EQ(dialog.page_view()->toPlainText(), QStringLiteral("Błąd: Brak danych faktury lub konfiguracji firmy."));
}

}  // namespace
}  // namespace tarvalo::test
