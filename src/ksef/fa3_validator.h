#pragma once
// Validation of XML documents against the official schemas bundled with the
// program (resources/schemas with its catalog). Nothing is fetched from the
// network and no external entity is loaded.
#include <QByteArray>
#include <QString>
#include <QStringList>

typedef struct _xmlDoc xmlDoc;

namespace tarvalo::ksef {

struct XmlValidationResult {
    bool valid = false;
    // The input could not be read as XML at all (no schema check was made).
    bool not_xml = false;
    // Refused before parsing (size, a DTD, an encoding KSeF does not take).
    bool refused_unread = false;
    // One Polish line per problem: "Wiersz 12, element P_15: <what is wrong>".
    QStringList errors;
    // All problems in one text for a message box or standard error.
    QString message() const;
};

inline const QString kFa3Schema = QStringLiteral("fa3/schemat_FA(3)_v1-0E.xsd");
inline const QString kUpoV43Schema = QStringLiteral("ksef/upo/upo-v4-3.xsd");
inline const QString kJpkV7mSchema = QStringLiteral("jpk_v7/Schemat_JPK_V7M(3)_v1-0E.xsd");
inline const QString kJpkV7kSchema = QStringLiteral("jpk_v7/Schemat_JPK_V7K(3)_v1-0E.xsd");
inline const QString kJpkFaSchema = QStringLiteral("jpk_fa4/Schemat_JPK_FA(4)_v1-0.xsd");

// Polish text of one libxml2 schema or parser message, namespaces left out
// ("element nieoczekiwany w tym miejscu; oczekiwano: P_15").
QString polish_xml_error(const QString &libxml_message);
// "Wiersz 12, element P_15: <polish_xml_error>"; no element part when empty.
QString describe_xml_error(long line, const QString &element, const QString &libxml_message);

// Validates `xml` against a bundled schema given relative to resources/schemas.
XmlValidationResult validate_xml_against(const QByteArray &xml, const QString &schema_relative_path);

// A document the program built itself, checked as it stands (no size limit,
// no parsing): what is then written out is exactly what was checked.
XmlValidationResult validate_document_against(xmlDoc *doc, const QString &schema_relative_path);

// The FA(3) invoice document, as KSeF checks it before accepting it.
XmlValidationResult validate_fa3(const QByteArray &xml);

}  // namespace tarvalo::ksef
