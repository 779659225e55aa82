#pragma once
// The Ministry of Finance white list of VAT payers: VAT status, name,
// identifiers, addresses and settlement accounts registered for a NIP.
// One blocking GET per call; never throws, every failure is in the result.
#include "net/service_settings.h"

#include <memory>

#include <QString>
#include <QStringList>

namespace tarvalo {

namespace net {
class RequestCancel;
}

struct MfWhitelistResult {
    bool success = false;
    bool active = false;        // the VAT status is exactly "Czynny"
    QString status;             // "Czynny", "Zwolniony", ...; "Nieznany" for an unregistered NIP
    QString request_id;
    QString name;
    QString regon;
    QString krs;
    QString residence_address;  // one line: "street and number, postal code city"
    QString working_address;
    QStringList account_numbers;
    QString error;              // cause of a failure, or the note for an unregistered NIP
};

class MfWhitelistClient {
public:
    static inline const QString kDefaultBaseUrl = QStringLiteral("https://wl-api.mf.gov.pl");

    // Base address from TARVALO_MF_URL / the setting "registers/mf_base_url".
    MfWhitelistClient();
    explicit MfWhitelistClient(net::ServiceEndpoint endpoint);

    MfWhitelistResult check_nip(const QString &nip) const;

    // The answer to a 200 request, read as the white list writes it.
    static MfWhitelistResult parse_response(const QByteArray &body);

    static net::ServiceEndpoint default_endpoint();
    const net::ServiceEndpoint &endpoint() const { return endpoint_; }
    // Flipping `cancel` stops a request in flight (a look-up the user cancels).
    void set_cancel(std::shared_ptr<net::RequestCancel> cancel) { cancel_ = std::move(cancel); }

private:
    net::ServiceEndpoint endpoint_;
    std::shared_ptr<net::RequestCancel> cancel_;
};

}  // namespace tarvalo
