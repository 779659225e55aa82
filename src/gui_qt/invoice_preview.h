#pragma once
// The preview of one stored invoice: its printable page, its KSeF/UPO details
// and its FA(3) document, with printing and PDF/XML export. The dialog holds
// one database session from opening to closing.
#include "database/session.h"
#include "presentation/invoice_page.h"

#include <QDialog>
#include <optional>

class QAction;
class QTabWidget;
class QTextBrowser;
class QToolBar;

namespace tarvalo::gui {

class KsefUpoTab;

class InvoicePreviewDialog : public QDialog {
    Q_OBJECT
public:
    // Tabs: 0 the page, 1 KSeF/UPO, 2 XML. Failures other than the page's own
    // escape from here; the caller reports them.
    explicit InvoicePreviewDialog(qint64 invoice_id, QWidget *parent = nullptr, int initial_tab = 0);

    // The whole page as HTML, rendered anew (what is printed and exported).
    QString generate_html();

    QTabWidget *tabs() const { return tabs_; }
    QTextBrowser *page_view() const { return page_view_; }
    QTextBrowser *xml_view() const { return xml_view_; }
    KsefUpoTab *ksef_tab() const { return ksef_tab_; }
    QToolBar *tool_bar() const { return tool_bar_; }
    QAction *duplicate_action() const { return duplicate_action_; }

public slots:
    void print_invoice();
    // A sales invoice without a KSeF number left the program: it is sent later as an offline one.
    void note_handed_out();
    void export_pdf();
    void save_xml();
    void done(int result) override;
    // Shows (and prints, and exports) the page as the invoice's duplicate dated today, or as itself.
    void show_as_duplicate(bool on);

private:
    presentation::InvoicePage render_page();
    void show_xml();

    qint64 invoice_id_;
    std::optional<Session> session_;
    std::optional<presentation::InvoicePageData> data_;
    QToolBar *tool_bar_ = nullptr;
    QAction *duplicate_action_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QTextBrowser *page_view_ = nullptr;
    KsefUpoTab *ksef_tab_ = nullptr;
    QTextBrowser *xml_view_ = nullptr;
};

}  // namespace tarvalo::gui
