// Numbers typed by people: amounts, amounts in words, NIPs.
#include "fuzz/fuzz_support.h"
#include "logic/money.h"
#include "logic/number_utils.h"
#include "logic/text_utils.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tarvalo::fuzz::ensure_app();
    if (size > 4096) return 0;
    const QString text = QString::fromUtf8(tarvalo::fuzz::bytes_of(data, size));
    bool ok = false;
    const double amount = tarvalo::parse_amount(text, &ok);
    // What is read as an amount is a finite number.
    if (ok && !std::isfinite(amount)) std::abort();
    (void)tarvalo::format_money(amount);
    if (tarvalo::amount_in_words_range(amount)) (void)tarvalo::amount_to_words(amount);
    (void)tarvalo::clean_nip(text);
    return 0;
}
