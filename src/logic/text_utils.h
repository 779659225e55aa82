#pragma once
#include <QString>

namespace tarvalo {

// Cleans a free text before it is stored or written into a document: trims
// (Unicode whitespace), normalises line breaks, removes control characters and,
// for single-line fields, folds line breaks and whitespace runs into one blank.
QString sanitize_text(const QString &text, bool multiline = false);

// A NIP as sent or written anywhere: hyphens and blanks removed.
QString clean_nip(const QString &nip);

}  // namespace tarvalo
