#pragma once
// Printed pages of the invoice: the page laid out on the printable area of a
// printer or PDF writer, page by page, numbered "Strona {i} z {n}" when there
// are several, with the verification codes drawn as sharp shapes.
#include "presentation/file_names.h"
#include "presentation/invoice_page.h"

#include <QString>
#include <stdexcept>

class QPagedPaintDevice;

namespace tarvalo::presentation {

// Printing or writing failed; the message is Polish.
class RenderError : public std::runtime_error {
public:
    explicit RenderError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// Draws the page on `device` (resolution and margins already set); returns the
// number of pages. Throws RenderError when the device cannot be painted on.
int render_pages(const InvoicePage &page, QPagedPaintDevice &device);

// A4, 15 mm margins, screen resolution; written to a temporary file that
// replaces `path` only when everything was written. Throws RenderError.
int write_pdf(const InvoicePage &page, const QString &path);

}  // namespace tarvalo::presentation
