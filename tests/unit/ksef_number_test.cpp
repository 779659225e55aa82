/*
 * Checks the CRC-8 and the number format by taking complete numbers apart, rebuilding them from
 * tax number, date and middle part, and then confirming that a wrong checksum, lower-case hex and
 * an impossible month are refused.
 */
#include "ksef/ksef_number.h"

#include <gtest/gtest.h>

using namespace tarvalo::ksef;

TEST(KsefNumber, ChecksumMatchesPublishedNumbers) {
    EXPECT_EQ(crc8("123456789"), 0xF4);  // the CRC-8/SMBUS check value
    for (const char *n : {"5265877635-20250826-0100001AF629-AF", "5265877635-20250626-010080DD2B5E-26",
                          "5555555555-20250828-010080615740-E4", "5265877635-20250925-010020A0A242-0A"}) {
        const QString number = QString::fromLatin1(n);
        EXPECT_TRUE(is_valid_ksef_number(number)) << n;
        // Positions 0-9, 11-18 and 20-31 hold the three parts, with hyphens between them. The
        // checksum at 33-34 is not passed in, so it must be computed, and "0A" shows its leading
        // zero is kept.
        EXPECT_EQ(make_ksef_number(number.left(10), QDate::fromString(number.mid(11, 8), "yyyyMMdd"), number.mid(20, 12)),
                  number);
    }
    // Over the text without hyphens the sum would be 71: the hyphens count.
    EXPECT_FALSE(is_valid_ksef_number("5265877635-20250826-0100001AF629-71"));
    EXPECT_FALSE(is_valid_ksef_number("5265877635-20250826-0100001af629-AF"));
    EXPECT_FALSE(is_valid_ksef_number("5265877635-20251326-0100001AF629-AF"));
}
