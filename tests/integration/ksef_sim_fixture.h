#pragma once
// The real KsefClient against a ksef-sim process of the build: the process,
// a company configuration in a private database, invoice documents, and the
// check that the transaction log of a test holds no credential in full.
#include "database/models.h"
#include "database/session.h"
#include "ksef/client.h"
#include "support/stand_in.h"
#include "support/test_env.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace tarvalo::test {


inline const QString kSimNip = QStringLiteral("5265877635");
inline const QString kSimToken = QStringLiteral("20251221-EC-2A1B3C4D50-0F1E2D3C4B-99|nip-5265877635|5f3c0d2e9a8b7c6d");

class KsefSimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the sim with these options (plus --print-port and the accepted token)
    // and points TARVALO_KSEF_URL at it.
    void start_sim(const QStringList &options = {});
    QString sim_url() const { return ksef_api_url(*sim_); }
    // Short waits instead of the service's seconds.
    static ksef::KsefClientOptions fast();
    // The official FA(3) example with its own invoice number (P_2).
    static QByteArray invoice_document(const QString &number);
    // Completes the fixture's configuration row with the company data an FA(3)
    // document needs (the sim's NIP and token kept) and stores a buyer; returns the buyer.
    Contractor complete_company(Session &s);
    // The transaction log written since the test began.
    QString log_of_this_test() const;
    // Every "token" member and Authorization value of the log is masked, and
    // none of `secrets` appears in it.
    void expect_log_masked(const QStringList &secrets) const;

    std::unique_ptr<TempDataDir> data_;
    std::unique_ptr<StandIn> sim_;
    CompanyConfig config_;
    qint64 log_start_ = 0;
};

}  // namespace tarvalo::test
