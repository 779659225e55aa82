#pragma once
// The JPK files: JPK_V7M / JPK_V7K (the VAT register of a month with the
// VAT-7 or VAT-7K declaration) and JPK_FA (the sales invoices of a month or a
// quarter). Works inside the caller's session; every file is validated against
// the bundled official schema before it is written, and a refusal (JpkError)
// writes nothing.
#include "database/session.h"

#include <optional>

namespace tarvalo {

// The official schemas cover periods from this year on.
inline constexpr int kJpkV7FirstYear = 2026;
inline constexpr int kJpkFaLastYear = 2029;

class JpkService {
public:
    explicit JpkService(Session &session) : session_(session) {}

    // The month's file; a quarter (1-4, derived from the month when 0) makes
    // it JPK_V7K, with the declaration only in the quarter's last month. The
    // declaration's P_39 is `previous_surplus` when given, else P_62 of the
    // declaration last written for the previous period. A written
    // declaration's P_62 is remembered for the next one (in the session; the
    // caller commits).
    void generate_jpk_v7m(int year, int month, const QString &filepath, std::optional<int> quarter = std::nullopt,
                          bool is_correction = false, std::optional<long long> previous_surplus = std::nullopt);

    // Sales invoices of the month, or of the quarter when one is given.
    void generate_jpk_fa(int year, int month, const QString &filepath, std::optional<int> quarter = std::nullopt);

    // P_62 of the declaration last written for the period ending with this month; nullopt when none.
    std::optional<long long> declared_surplus(int year, int month);

private:
    void remember_surplus(int year, int month, long long surplus);

    Session &session_;
};

}  // namespace tarvalo
