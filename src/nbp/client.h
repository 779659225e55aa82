#pragma once
// The NBP average exchange rates (table A). VAT converts an invoice in another
// currency at the rate of the last working day before the tax point, so the
// look-up asks for the days before it and takes the last table published.
// One blocking GET per call; never throws, every failure is in the result.
#include "net/service_settings.h"

#include <QDate>
#include <QString>

namespace tarvalo {

struct NbpRate {
    bool success = false;
    double rate = 0.0;   // PLN for one unit of the currency
    QDate date;          // the table's publication date
    QString table;       // "NNN/A/NBP/YYYY"
    QString error;       // Polish cause of a failure
};

class NbpClient {
public:
    static inline const QString kDefaultBaseUrl = QStringLiteral("https://api.nbp.pl");

    // Base address from TARVALO_NBP_URL / the setting "registers/nbp_base_url".
    NbpClient();
    explicit NbpClient(net::ServiceEndpoint endpoint);

    // The rate of `currency` (ISO 4217) from the last table published before `day`.
    NbpRate rate_before(const QString &currency, const QDate &day) const;

    static net::ServiceEndpoint default_endpoint();

private:
    net::ServiceEndpoint endpoint_;
};

}  // namespace tarvalo
