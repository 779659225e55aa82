/*
 * Encodes a text as a QR matrix with libqrencode and paints it with a "KSeF" label over its
 * middle. qr_image and draw_qr share the same paint routine, one for a raster picture and one for
 * any painter, scaled to a target rectangle. Picture, drawing and printed_side all encode with the
 * same correction setting, so the module count used to size a code is the one that gets drawn.
 */
#include "presentation/qr_code.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <qrencode.h>
#include <algorithm>
#include <stdexcept>

namespace tarvalo::presentation {

QrMatrix encode_qr(const QString &text, QrCorrection level) {
    const QByteArray utf8 = text.toUtf8();
    // The encoder takes a C string and would stop at the first NUL, silently coding a shorter
    // text.
    if (utf8.contains('\0')) throw std::runtime_error("QR text holds a NUL character");
    // Mixed modes (numeric, alphanumeric, 8-bit) give the smallest version.
    QRcode *code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    // From version 7 on, which is 45 modules a side, a labelled code is encoded again at the
    // highest correction level, so that readers can recover modules hidden by the label. Smaller
    // ones keep level M. The second result may have a higher version, so the width is read only
    // afterwards.
    if (code && level == QrCorrection::UnderLabel && code->version >= 7) {
        QRcode_free(code);
        code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_H, QR_MODE_8, 1);
    }
    if (!code) throw std::runtime_error("QR encoding failed");
    QrMatrix m;
    m.width = code->width;
    m.dark.resize(static_cast<size_t>(code->width * code->width));
    // Only the lowest bit tells dark from light; the other bits of each byte are the encoder's own
    // flags.
    for (int i = 0; i < code->width * code->width; ++i) m.dark[static_cast<size_t>(i)] = code->data[i] & 1;
    QRcode_free(code);
    return m;
}

namespace {
QFont label_font(const QrStyle &style) {
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    // A pixel size keeps the label in proportion to the modules whatever the device resolution: 12
    // points give 16 pixels.
    f.setPixelSize(qRound(style.label_pt * 96.0 / 72.0));  // points as the screen shows them
    return f;
}

// The picture in image pixels: modules, then the label box and text.
void paint(QPainter &p, const QrMatrix &m, const QrStyle &style, int side) {
    const QString label = QStringLiteral("KSeF");
    p.fillRect(QRect(0, 0, side, side), Qt::white);
    QPainterPath modules;
    modules.setFillRule(Qt::WindingFill);
    const int q = style.quiet_modules, px = style.module_px;
    for (int y = 0; y < m.width; ++y) {
        int x = 0;
        // Joins neighbouring dark modules of a row into one rectangle, so a row of dark, dark,
        // light, dark gives widths of 2 and 1. This means fewer shapes and no seams within a run.
        while (x < m.width) {
            if (!m.at(x, y)) { ++x; continue; }
            int end = x;
            while (end < m.width && m.at(end, y)) ++end;
            modules.addRect((q + x) * px, (q + y) * px, (end - x) * px, px);
            x = end;
        }
    }
    // Module edges must stay hard, so smoothing is off for them and switched on only for the
    // label.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(modules, Qt::black);

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QFont font = label_font(style);
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(label), h = fm.height();
    const double cx = side / 2.0, cy = side / 2.0;
    const QRect box(int(cx - w / 2 - style.label_margin), int(cy - h / 2 - style.label_margin),
                    int(w + 2 * style.label_margin), int(h + 2 * style.label_margin));
    // Painted after the modules, so the white box covers those behind the text.
    p.fillRect(box, Qt::white);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(box);
    p.setFont(font);
    p.setPen(QColor(QStringLiteral("#D32F2F")));
    p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, label);
}

// The quiet zone counts on both sides: 25 modules with 4 quiet ones and 3 pixels each give 99.
int side_of(const QrMatrix &m, const QrStyle &s) { return (m.width + 2 * s.quiet_modules) * s.module_px; }
}  // namespace

QImage qr_image(const QString &text, const QrStyle &style) {
    const QrMatrix m = encode_qr(text, QrCorrection::UnderLabel);
    const int side = side_of(m, style);
    QImage image(side, side, QImage::Format_RGB32);
    QPainter p(&image);
    paint(p, m, style, side);
    // Painting has to end before the image is converted.
    p.end();
    return image.convertToFormat(QImage::Format_RGB888);
}

void draw_qr(QPainter &painter, const QRectF &target, const QString &text, const QrStyle &style) {
    const QrMatrix m = encode_qr(text, QrCorrection::UnderLabel);
    const int side = side_of(m, style);
    painter.save();
    painter.translate(target.topLeft());
    // Maps image pixels onto the target, so a target that is not square would stretch the code.
    painter.scale(target.width() / side, target.height() / side);
    paint(painter, m, style, side);
    painter.restore();
}

double printed_side(const QString &text, const QrStyle &style, double device_dpi, double about) {
    const int modules = encode_qr(text, QrCorrection::UnderLabel).width + 2 * style.quiet_modules;
    const double unit = device_dpi / 150.0;  // 1/150 inch in device pixels
    // Rounds down to whole units per module, so all modules come out equally wide. With 33 modules
    // at 300 dpi and about 200 pixels wanted, a unit is 2 pixels, each module gets 3 units and the
    // side is 198. The minimum of one unit may exceed the wanted size.
    const int per_module = std::max(1, int(about / (modules * unit)));
    return modules * per_module * unit;
}

QString png_data_url(const QImage &image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

}  // namespace tarvalo::presentation
