/*
 * Picks the schema by the namespace of the root element, then checks the whole file against it.
 * The document is parsed here just to read that namespace; the raw bytes, not the parsed tree, go
 * on to the validator.
 */
#include "logic/jpk_schema.h"

#include "logic/xml_safety.h"

#include <libxml/tree.h>

namespace tarvalo {

namespace {
struct Form {
    const char *ns;
    const char *name;
    const QString *schema;
};
}  // namespace

JpkValidation validate_jpk(const QByteArray &xml) {
    static const Form forms[] = {
        {"http://crd.gov.pl/wzor/2025/12/19/14090/", "JPK_V7M (3)", &ksef::kJpkV7mSchema},
        {"http://crd.gov.pl/wzor/2025/12/19/14089/", "JPK_V7K (3)", &ksef::kJpkV7kSchema},
        {"http://jpk.mf.gov.pl/wzor/2022/02/17/02171/", "JPK_FA (4)", &ksef::kJpkFaSchema},
    };
    JpkValidation out;
    xmlDocPtr doc = parse_untrusted_xml(xml);
    if (!doc) {
        out.result.errors << QStringLiteral("Plik nie jest poprawnym XML");
        return out;
    }
    const xmlNode *root = xmlDocGetRootElement(doc);
    // Copied before the document is freed, since the href belongs to it; a missing root or
    // namespace gives an empty array, which matches no form.
    const QByteArray ns = root && root->ns && root->ns->href ? QByteArray(reinterpret_cast<const char *>(root->ns->href)) : QByteArray();
    xmlFreeDoc(doc);
    for (const Form &f : forms) {
        if (ns == f.ns) {
            out.form = QString::fromLatin1(f.name);
            out.result = ksef::validate_xml_against(xml, *f.schema);
            return out;
        }
    }
    out.result.errors << QStringLiteral("Plik nie jest plikiem JPK_V7M (3), JPK_V7K (3) ani JPK_FA (4)");
    return out;
}

}  // namespace tarvalo
