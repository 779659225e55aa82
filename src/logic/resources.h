#pragma once
#include <QString>

namespace tarvalo {

// Absolute path of a resource file (icons, the page template, the bundled XSDs).
// An installed or built program keeps them in "resources" beside its executable
// (or in ../share/tarvalo/resources); otherwise the working directory is used.
// TARVALO_RESOURCE_DIR overrides both, for packagers and tests.
QString resource_path(const QString &relative_path);

}  // namespace tarvalo
