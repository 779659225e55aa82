/*
 * Decides whether a received invoice is accepted and, if so, reads its key facts from the XML
 * tree. The checks run from raw bytes to encoding, parsing, processing instructions and schema,
 * and the first failure ends the run with its code and details. Facts are read only after the
 * schema check has passed, so a refused document carries just the default ones. The node helpers
 * accept null, which lets lookups be chained without a test at each step.
 */
#include "sim_invoice_doc.h"

#include "ksef/fa3_validator.h"

#include <QRegularExpression>

#include <libxml/parser.h>

namespace ksef_sim {

namespace {
const char *kFaNs = "http://crd.gov.pl/wzor/2025/06/25/13775/";
// Lets unique_ptr free the whole tree on each return path. The node pointers used below point into
// that tree and are valid only as long as it lives.
struct DocFree { void operator()(xmlDoc *d) const { xmlFreeDoc(d); } };

// Looks at direct children only and returns the first with this name in the FA(3) namespace; a
// same-named element of another namespace is passed over. A null parent gives null.
xmlNodePtr child(xmlNodePtr n, const char *name) {
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name) && c->ns &&
            xmlStrEqual(c->ns->href, BAD_CAST kFaNs))
            return c;
    return nullptr;
}

QString text(xmlNodePtr n) {
    if (!n)
        return {};
    // libxml2 allocates this string for the caller, so it is copied into a QString and then
    // released with xmlFree.
    xmlChar *t = xmlNodeGetContent(n);
    QString s = QString::fromUtf8(reinterpret_cast<const char *>(t)).trimmed();
    xmlFree(t);
    return s;
}

// Walks the siblings and recurses into elements. Started from the document's children, it also
// finds instructions before or after the root element. The XML declaration isn't a node in the
// tree and doesn't count.
bool has_processing_instruction(xmlNodePtr n) {
    for (; n; n = n->next) {
        if (n->type == XML_PI_NODE)
            return true;
        if (n->type == XML_ELEMENT_NODE && has_processing_instruction(n->children))
            return true;
    }
    return false;
}

DocumentCheck refuse(int code, const QString &description, const QStringList &details) {
    DocumentCheck c;
    c.code = code;
    c.description = description;
    c.details = details;
    return c;
}
}  // namespace

QString InvoiceFacts::invoice_type() const {
    static const QHash<QString, QString> names{{"VAT", "Vat"},       {"KOR", "Kor"},       {"ZAL", "Zal"},
                                               {"ROZ", "Roz"},       {"UPR", "Upr"},       {"KOR_ZAL", "KorZal"},
                                               {"KOR_ROZ", "KorRoz"}};
    // A type missing from the table is returned as written.
    return names.value(rodzaj, rodzaj);
}

DocumentCheck check_invoice_document(const QByteArray &xml) {
    const QString file_error = QStringLiteral("Błąd weryfikacji pliku faktury");
    if (xml.startsWith("\xEF\xBB\xBF"))
        return refuse(430, file_error, {QStringLiteral("Plik zawiera znacznik BOM.")});
    static const QRegularExpression prolog(QStringLiteral("^<\\?xml[^>]*encoding=[\"']([^\"']+)[\"']"));
    // Only the first 200 bytes are searched. Latin-1 maps each byte to one character, so the cut
    // can't break a sequence. A prolog without an encoding passes, since UTF-8 is the XML default.
    const QRegularExpressionMatch m = prolog.match(QString::fromLatin1(xml.left(200)));
    if (m.hasMatch() && m.captured(1).compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) != 0)
        return refuse(430, file_error, {QStringLiteral("Deklarowane kodowanie inne niż UTF-8.")});
    // Decoding replaces invalid bytes with U+FFFD, so they don't survive the round trip: a lone FF
    // comes back as EF BF BD and the comparison fails.
    if (QString::fromUtf8(xml).toUtf8() != xml)
        return refuse(430, file_error, {QStringLiteral("Plik nie jest poprawnym tekstem UTF-8.")});

    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // intSubset is set when the document has a DOCTYPE, so such a document is refused like one
    // that can't be parsed.
    if (!doc || doc->intSubset)
        return refuse(430, file_error, {QStringLiteral("Dokument XML jest niepoprawny.")});
    if (has_processing_instruction(doc->children))
        return refuse(430, file_error, {QStringLiteral("Dokument zawiera instrukcje przetwarzania.")});

    const tarvalo::ksef::XmlValidationResult valid = tarvalo::ksef::validate_fa3(xml);
    if (!valid.valid)
        return refuse(450, QStringLiteral("Błąd weryfikacji semantyki dokumentu faktury"), valid.errors);

    DocumentCheck c;
    InvoiceFacts &f = c.facts;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    xmlNodePtr seller = child(child(root, "Podmiot1"), "DaneIdentyfikacyjne");
    f.seller_nip = text(child(seller, "NIP"));
    f.seller_name = text(child(seller, "Nazwa"));
    xmlNodePtr buyer = child(child(root, "Podmiot2"), "DaneIdentyfikacyjne");
    f.buyer_name = text(child(buyer, "Nazwa"));
    // The first identifier found wins, in the order NIP, EU VAT number, other number. For the EU
    // case the country code goes in front: "DE" and "123456789" give "DE123456789". With none of
    // them the type stays "None" and the id empty.
    if (xmlNodePtr nip = child(buyer, "NIP")) {
        f.buyer_id_type = "Nip";
        f.buyer_id = text(nip);
    } else if (xmlNodePtr ue = child(buyer, "NrVatUE")) {
        f.buyer_id_type = "VatUe";
        f.buyer_id = text(child(buyer, "KodUE")) + text(ue);
    } else if (xmlNodePtr other = child(buyer, "NrID")) {
        f.buyer_id_type = "Other";
        f.buyer_id = text(other);
    }
    xmlNodePtr fa = child(root, "Fa");
    f.currency = text(child(fa, "KodWaluty"));
    f.issue_date = QDate::fromString(text(child(fa, "P_1")), Qt::ISODate);
    f.invoice_number = text(child(fa, "P_2"));
    f.rodzaj = text(child(fa, "RodzajFaktury"));
    f.gross = text(child(fa, "P_15")).toDouble();
    // Sums direct children of Fa only. With P_13_1=100, P_13_2=50, P_14_1=23 and P_14_1W=98, net
    // becomes 150 and vat 23. Gross is not derived from these but read from P_15.
    for (xmlNodePtr n = fa ? fa->children : nullptr; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(n->name));
        // P_13_x are net sums per rate; P_14_x the VAT (P_14_xW is its PLN copy).
        if (name.startsWith("P_13_"))
            f.net += text(n).toDouble();
        else if (name.startsWith("P_14_") && !name.endsWith('W'))
            f.vat += text(n).toDouble();
    }
    return c;
}

}  // namespace ksef_sim
