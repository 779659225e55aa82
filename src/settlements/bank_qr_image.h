#pragma once
// The bank payment code as a picture: black modules on white, no label (a
// banking application must read every module).
#include <QImage>
#include <QString>

namespace tarvalo {

// 4 pixels a module and a quiet zone of 2 modules; throws std::runtime_error
// when the text cannot be encoded.
QImage bank_qr_image(const QString &text, int module_px = 4, int quiet_modules = 2);

}  // namespace tarvalo
