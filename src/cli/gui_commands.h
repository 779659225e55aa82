#pragma once
// Commands that draw pages need a GUI application (fonts, painting); it runs
// on the offscreen platform, so no display is needed.
#include <QString>

namespace tarvalo::cli {

inline bool needs_gui_application(const QString &command) {
    return command == QLatin1String("pdf") || command == QLatin1String("mail");
}

}  // namespace tarvalo::cli
