/*
 * Lays out the HTML of an invoice page as a text document and paints it page by page onto a paged
 * device. The pictures of the verification codes are first registered as resources, then exchanged
 * for text objects that a handler redraws from their links; this has to happen before the pages
 * are counted. write_pdf runs the same painting into an output file and commits it only once all
 * pages are drawn. Failures surface as RenderError, and the result is the number of pages.
 */
#include "presentation/page_renderer.h"

#include "logic/output_file.h"
#include "presentation/qr_code.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace tarvalo::presentation {

namespace {
// Counted from Qt's user ranges, so the object type and the two properties do not collide with
// Qt's own.
constexpr int kQrObject = QTextFormat::UserObject + 1;
constexpr int kQrLink = QTextFormat::UserProperty + 1;
constexpr int kQrSide = QTextFormat::UserProperty + 2;
constexpr int kNumberBand = 30;  // device pixels at the bottom of each page

// Draws a verification code from its link with filled shapes: PDF writers keep
// pictures as JPEG, which blurs the modules.
class QrObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override {
        // The side was worked out in swap_codes and travels in the format. The handler keeps no
        // state, so one instance serves every code.
        const double side = format.doubleProperty(kQrSide);
        return QSizeF(side, side);
    }
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override {
        draw_qr(*painter, rect, format.stringProperty(kQrLink), kPreviewQr);
    }
};

// Replaces the pictures of the codes by objects that draw them.
void swap_codes(QTextDocument &doc, const InvoicePage &page, double dpi) {
    // Positions are collected before anything is edited, because a change to the text would upset
    // the block and fragment iterators.
    QList<QPair<int, QTextImageFormat>> found;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isImageFormat()) found << qMakePair(f.position(), f.charFormat().toImageFormat());
        }
    }
    for (auto at = found.crbegin(); at != found.crend(); ++at) {
        for (const PageCode &code : page.codes) {
            if (at->second.name() != code.data_url) continue;
            QTextImageFormat f = at->second;
            f.setObjectType(kQrObject);
            f.setProperty(kQrLink, code.link);
            f.setProperty(kQrSide, printed_side(code.link, kPreviewQr, dpi));
            QTextCursor c(&doc);
            // Selects exactly the one character a picture occupies; insertText replaces it with
            // one object character, so the other collected positions stay valid.
            c.setPosition(at->first);
            c.setPosition(at->first + 1, QTextCursor::KeepAnchor);
            c.insertText(QString(QChar::ObjectReplacementCharacter), f);
            break;
        }
    }
}
}  // namespace

int render_pages(const InvoicePage &page, QPagedPaintDevice &device) {
    QTextDocument doc;
    QrObject qr;
    doc.documentLayout()->registerHandler(kQrObject, &qr);
    for (const PageCode &code : page.codes) doc.addResource(QTextDocument::ImageResource, QUrl(code.data_url), code.image);
    doc.setHtml(page.html);
    swap_codes(doc, page, device.logicalDpiX());

    // On A4 at 96 dpi with margins of 15 mm the area is about 1009 pixels high, which leaves about
    // 979 for content.
    const QRect area = device.pageLayout().paintRectPixels(device.logicalDpiX());
    // The band for the page numbers is kept free of content.
    const QSizeF page_size(area.width(), area.height() - kNumberBand);
    doc.setPageSize(page_size);
    const int pages = doc.pageCount();
    if (pages <= 0) return 0;

    QPainter painter;
    if (!painter.begin(&device)) throw RenderError(QStringLiteral("Nie można rozpocząć rysowania stron"));
    QFont number_font = doc.defaultFont();
    number_font.setPointSizeF(8);
    for (int i = 0; i < pages; ++i) {
        // The device already stands on its first page when painting begins, so a new one is
        // requested only from the second on.
        if (i > 0 && !device.newPage()) throw RenderError(QStringLiteral("Nie można dodać strony %1").arg(i + 1));
        painter.save();
        // The document is one tall strip and each page a window onto it: with a height of 979, the
        // second page shows 979 to 1958. The clip is set after the shift and so is given in
        // document coordinates.
        const QRectF band(0, i * page_size.height(), page_size.width(), page_size.height());
        painter.translate(0, -band.top());
        painter.setClipRect(band);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = band;
        doc.documentLayout()->draw(&painter, ctx);
        // Drops shift and clip; the page number lies in the band outside the clip and would
        // otherwise not appear.
        painter.restore();
        if (pages > 1) {
            painter.setFont(number_font);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(0, area.height() - kNumberBand, area.width(), kNumberBand),
                             Qt::AlignRight | Qt::AlignTop, QStringLiteral("Strona %1 z %2").arg(i + 1).arg(pages));
        }
    }
    if (!painter.end()) throw RenderError(QStringLiteral("Nie można zakończyć rysowania stron"));
    return pages;
}

int write_pdf(const InvoicePage &page, const QString &path) {
    try {
        OutputFile file(path);
        int pages = 0;
        {
            // The inner block ends the writer's life before the commit, so that the PDF is
            // completely written by then.
            QPdfWriter pdf(&file.device());
            // At this resolution the number band of 30 pixels is about 8 mm high.
            pdf.setResolution(96);
            pdf.setPageSize(QPageSize(QPageSize::A4));
            pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
            pdf.setCreator(QStringLiteral("Tarvalo"));
            pages = render_pages(page, pdf);
        }
        // Thrown before the commit, so a result without pages is not committed as a file.
        if (pages == 0) throw RenderError(QStringLiteral("Faktura nie ma żadnej strony do zapisania"));
        file.commit();
        return pages;
    } catch (const OutputFileError &e) {
        throw RenderError(e.message());
    }
}

}  // namespace tarvalo::presentation

#include "page_renderer.moc"
