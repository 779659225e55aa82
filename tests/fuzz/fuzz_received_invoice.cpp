// A downloaded FA(3) document taken apart for the import: any bytes either give
// an invoice or a KsefError, never a crash.
#include "fuzz/fuzz_support.h"
#include "ksef/ksef_error.h"
#include "ksef/received_invoice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tarvalo::fuzz::ensure_app();
    try {
        (void)tarvalo::ksef::read_received_invoice(tarvalo::fuzz::bytes_of(data, size));
    } catch (const tarvalo::ksef::KsefError &) {
    }
    return 0;
}
