// The UPO receipt reader.
#include "fuzz/fuzz_support.h"
#include "ksef/ksef_error.h"
#include "ksef/upo_document.h"

// Bytes may end in a receipt or a KsefError; an exception of another type escapes and stops the
// run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tarvalo::fuzz::ensure_app();
    try {
        (void)tarvalo::ksef::read_upo(tarvalo::fuzz::bytes_of(data, size), QStringLiteral("5265877635-20260101-0123456789AB-CD"));
    } catch (const tarvalo::ksef::KsefError &) {
    }
    return 0;
}
