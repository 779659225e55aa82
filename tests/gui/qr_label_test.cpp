// Verification QR pictures as an independent reader sees them.
#include "presentation/qr_code.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace tarvalo;
using namespace tarvalo::presentation;

namespace {
QString random_text(std::mt19937 &random, int chars) {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    QString out;
    for (int k = 0; k < chars; ++k) out += alphabet.at(int(random() % 64));
    return out;
}
}  // namespace

// The "KSeF" label covers the centre of the code, from version 7 on its
// alignment pattern too. zbarimg must read every labelled code whatever
// modules the hash and the (randomised) signature put under the label: code I
// links, and code II links with signatures of ECDSA (raw, DER) and RSA-2048
// length, in the page's and the transfer dialog's style, from a fixed seed.
TEST(VerificationCodes, LabelledCodesStayReadable) {
    QTemporaryDir tmp;
    std::mt19937 random(20261221);
    const QString base = QStringLiteral("https://qr-test.ksef.mf.gov.pl/");
    int unread = 0, tried = 0;
    QStringList first_unread;
    for (const QrStyle style : {kPreviewQr, QrStyle{8, 2, 14, 5}}) {
        for (const int signature_chars : {0, 86, 96, 128, 342}) {
            for (int i = 0; i < 12; ++i) {
                const QString hash = random_text(random, 43);
                const QString link =
                    signature_chars == 0
                        ? base + QStringLiteral("invoice/1111111111/01-02-2026/") + hash
                        : base + QStringLiteral("certificate/Nip/1111111111/1111111111/01F20A5D352AE590/") + hash +
                              QLatin1Char('/') + random_text(random, signature_chars);
                const QString png = tmp.filePath(QStringLiteral("c%1.png").arg(tried++));
                ASSERT_TRUE(qr_image(link, style).save(png));
                const test::ProcessResult z =
                    test::run_program(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
                if (z.out_text().trimmed() != link) {
                    ++unread;
                    if (first_unread.isEmpty()) first_unread << link;
                }
            }
        }
    }
    EXPECT_EQ(unread, 0) << "of " << tried << ", first: " << first_unread.join(QString()).toStdString();
}
