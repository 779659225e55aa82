#pragma once
// Reading values back out of stored documents (the FA(3) invoice, the UPO)
// for display. Nothing here changes a document.
#include <QString>
#include <QStringList>

namespace tarvalo::presentation {

// The text of an element found by its tags on one line: "<name>…</name>",
// failing that "<p:name>…</p:name>" with any prefix; a null QString when
// neither lies on one line. Entities are decoded.
QString element_on_line(const QString &xml, const QString &name);

// Texts of the StopkaFaktury elements under Stopka/Informacje of an FA(3)
// document, in document order (namespaces ignored); empty when it does not parse.
QStringList footer_texts(const QString &xml);

// The text of the first element reached by the path of local names from the
// root's children ("Podmiot1/DaneIdentyfikacyjne/NIP"); null when absent or
// when the document does not parse.
QString element_at_path(const QString &xml, const QString &path);

}  // namespace tarvalo::presentation
