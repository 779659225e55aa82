// The FA(3) validator on any bytes: a verdict, in bounded time.
#include "fuzz/fuzz_support.h"
#include "ksef/fa3_validator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tarvalo::fuzz::ensure_app();
    (void)tarvalo::ksef::validate_fa3(tarvalo::fuzz::bytes_of(data, size));
    return 0;
}
