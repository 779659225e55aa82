#pragma once
// Reading a downloaded UPO (the official receipt) before it is stored: it must
// be a well-formed UPO that names the invoice's KSeF number.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tarvalo::ksef {

inline constexpr qsizetype kMaxUpoBytes = 20000000;  // a session UPO lists up to 10 000 invoices

struct UpoFacts {
    QDateTime sent;      // DataPrzeslaniaDokumentu of the invoice's Dokument
    QDateTime numbered;  // DataNadaniaNumeruKSeF
};

// Throws KsefError when the document is too large, not well-formed, has a
// DTD, is no UPO or does not list `ksef_number`.
UpoFacts read_upo(const QByteArray &upo, const QString &ksef_number);

}  // namespace tarvalo::ksef
