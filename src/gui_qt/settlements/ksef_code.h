#pragma once
// The KSeF verification code of a settlement thread's latest document, as the
// transfer data dialog shows it.
#include "database/models.h"
#include "database/session.h"

#include <QImage>

namespace tarvalo::gui {

struct KsefCode {
    QImage image;     // null when there is no code
    QString caption;  // "OFFLINE", the KSeF number or "Zeskanuj, aby zweryfikować"
    QString error;    // shown in the code area instead of the image
};

// A document generated for a sale without one is stored (and committed) as
// the preview stores it, so the code stays the same the next time.
KsefCode ksef_code(Session &session, Invoice latest, const CompanyConfig &company);

}  // namespace tarvalo::gui
