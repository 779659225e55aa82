#pragma once
// Names proposed for the files of an invoice ("Faktura_FV_1_03_2026.pdf").
#include <QString>

namespace tarvalo::presentation {

// prefix + number + extension, the number made safe for a file name on any
// system: each "/", "\", ":", "*", "?", '"', "<", ">", "|" and control
// character becomes "_" (Polish letters stay), at most 100 characters of it,
// "bez_numeru" for an empty one.
QString default_file_name(const QString &prefix, const QString &number, const QString &extension);

}  // namespace tarvalo::presentation
