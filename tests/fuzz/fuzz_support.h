#pragma once
// What every fuzz target shares: a Qt application object (the readers use
// Qt's text and time classes) and the bundled resources for the schemas.
#include <QByteArray>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

namespace tarvalo::fuzz {

inline void ensure_app() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

inline QByteArray bytes_of(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

}  // namespace tarvalo::fuzz
