#pragma once
// Verification QR codes as pictures: encoded by libqrencode (the smallest
// version that holds the text), with the "KSeF" label over the centre. The
// label hides the centre modules; from version 7 on the centre holds an
// alignment pattern, and readers then failed on about one code in ten at
// level M, so such labelled codes are made at level H.
// The same drawing is made as a raster image (the page shown on screen) and
// as vector shapes (printed pages and PDF files, whose modules must stay sharp).
#include <QImage>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace tarvalo::presentation {

struct QrMatrix {
    int width = 0;            // modules per side, without quiet zone
    std::vector<bool> dark;   // row by row
    bool at(int x, int y) const { return dark[static_cast<size_t>(y * width + x)]; }
};

// Medium: level M. UnderLabel: level M while the code has no centre alignment
// pattern (up to version 6), level H from version 7 on.
enum class QrCorrection { Medium, UnderLabel };

// Throws std::runtime_error when the text cannot be encoded.
QrMatrix encode_qr(const QString &text, QrCorrection level = QrCorrection::Medium);

struct QrStyle {
    int module_px;      // pixels per module
    int quiet_modules;  // quiet zone on every side
    int label_pt;       // size of "KSeF"
    int label_margin;   // white margin around it, pixels
};
inline constexpr QrStyle kPreviewQr{4, 1, 10, 2};

// RGB image, black modules on white, label drawn with antialiasing.
QImage qr_image(const QString &text, const QrStyle &style);
// The same picture drawn into `target` with filled shapes.
void draw_qr(QPainter &painter, const QRectF &target, const QString &text, const QrStyle &style);

// The side of a printed code near `about` device pixels at which every module
// is a whole number of 1/150 inch: scanned or rasterised at 150, 300 or 600 dpi
// the modules keep one width. (The label hides the centre alignment pattern,
// so a reader cannot correct a drifting module grid.)
double printed_side(const QString &text, const QrStyle &style, double device_dpi, double about = 160.0);

// "data:image/png;base64,…" of the image.
QString png_data_url(const QImage &image);

}  // namespace tarvalo::presentation
