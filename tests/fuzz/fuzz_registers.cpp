// The white list's JSON answer and the VIES SOAP answer: results, never throws.
#include "fuzz/fuzz_support.h"
#include "mf_whitelist/client.h"
#include "vies/client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tarvalo::fuzz::ensure_app();
    const QByteArray body = tarvalo::fuzz::bytes_of(data, size);
    (void)tarvalo::MfWhitelistClient::parse_response(body);
    (void)tarvalo::ViesClient::parse_response(body);
    return 0;
}
