#pragma once
// The EU VIES checkVat service: is a member state's VAT number valid, and the
// name and address registered with it. One blocking SOAP 1.1 POST per call;
// never throws, every failure is in the result.
#include "net/service_settings.h"

#include <memory>

#include <QByteArray>
#include <QString>

namespace tarvalo {

namespace net {
class RequestCancel;
}

struct ViesResult {
    bool success = false;
    bool valid = false;
    QString name;     // empty when absent or "---"
    QString address;  // lines separated by line feeds; empty when absent or "---"
    QString error;
};

class ViesClient {
public:
    // Served over HTTPS so the queried number and the answer are not readable on the way.
    static inline const QString kDefaultBaseUrl = QStringLiteral("https://ec.europa.eu");
    static inline const QString kServicePath = QStringLiteral("/taxation_customs/vies/services/checkVatService");

    // Base address from TARVALO_VIES_URL / the setting "registers/vies_base_url".
    ViesClient();
    explicit ViesClient(net::ServiceEndpoint endpoint);

    ViesResult check_vat(const QString &country_code, const QString &vat_number) const;

    static net::ServiceEndpoint default_endpoint();
    const net::ServiceEndpoint &endpoint() const { return endpoint_; }
    // Flipping `cancel` stops a request in flight (a look-up the user cancels).
    void set_cancel(std::shared_ptr<net::RequestCancel> cancel) { cancel_ = std::move(cancel); }

    // The checkVat request envelope (the arguments escaped as XML text).
    static QByteArray build_request(const QString &country_code, const QString &vat_number);
    // Reads a checkVat answer body; success false with the parser's text when it is not XML.
    static ViesResult parse_response(const QByteArray &body);

private:
    net::ServiceEndpoint endpoint_;
    std::shared_ptr<net::RequestCancel> cancel_;
};

}  // namespace tarvalo
