/*
 * Draws a payment code pixel by pixel at encode_qr's default correction level; the white fill also
 * supplies the quiet zone.
 */
#include "settlements/bank_qr_image.h"

#include "presentation/qr_code.h"

namespace tarvalo {

QImage bank_qr_image(const QString &text, int module_px, int quiet_modules) {
    const presentation::QrMatrix m = presentation::encode_qr(text);
    // The quiet zone counts on both sides: 21 modules with the default arguments give (21 + 2 * 2)
    // * 4 = 100 pixels.
    const int side = (m.width + 2 * quiet_modules) * module_px;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < m.width; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (!m.at(x, y)) continue;
            for (int dy = 0; dy < module_px; ++dy)
                for (int dx = 0; dx < module_px; ++dx)
                    image.setPixel((x + quiet_modules) * module_px + dx, (y + quiet_modules) * module_px + dy, qRgb(0, 0, 0));
        }
    }
    return image;
}

}  // namespace tarvalo
