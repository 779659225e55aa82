/*
 * Writes the exclusive canonical form of a document, or of a part of it, into a byte array.
 * libxml2 walks the document and asks is_visible about its nodes, while write_to_buffer collects
 * the output; for a whole document no filter is passed.
 */
#include "ksef/xml_c14n.h"

#include "ksef/crypto_util.h"

#include <libxml/c14n.h>

namespace tarvalo::ksef {

namespace {
struct Selection {
    xmlNodePtr subtree;
    xmlNodePtr excluded;
};

// A node counts as within itself, so the root of a subtree is selected or excluded along with its
// content.
bool within(xmlNodePtr node, xmlNodePtr ancestor) {
    for (; node; node = node->parent)
        if (node == ancestor)
            return true;
    return false;
}

int is_visible(void *user, xmlNodePtr node, xmlNodePtr parent) {
    const auto *sel = static_cast<const Selection *>(user);
    // Namespace and attribute nodes belong to the element given as `parent`.
    xmlNodePtr element = node;
    if (!node || node->type == XML_NAMESPACE_DECL || node->type == XML_ATTRIBUTE_NODE)
        element = parent;
    if (!element)
        return 0;
    // Tested first, so an exclusion inside the chosen subtree wins.
    if (sel->excluded && within(element, sel->excluded))
        return 0;
    if (!sel->subtree)
        return 1;
    return within(element, sel->subtree) ? 1 : 0;
}

int write_to_buffer(void *context, const char *buffer, int len) {
    static_cast<QByteArray *>(context)->append(buffer, len);
    return len;
}
}  // namespace

QByteArray exclusive_c14n(xmlDocPtr doc, xmlNodePtr subtree, xmlNodePtr excluded) {
    QByteArray out;
    xmlOutputBufferPtr buf = xmlOutputBufferCreateIO(write_to_buffer, nullptr, &out, nullptr);
    if (!buf)
        throw CryptoError(QStringLiteral("Canonicalisation failed: no output buffer"));
    Selection sel{subtree, excluded};
    const bool whole = !subtree && !excluded;
    // The 0 before `buf` leaves XML comments out of the output.
    const int rc = whole ? xmlC14NExecute(doc, nullptr, nullptr, XML_C14N_EXCLUSIVE_1_0, nullptr, 0, buf)
                         : xmlC14NExecute(doc, is_visible, &sel, XML_C14N_EXCLUSIVE_1_0, nullptr, 0, buf);
    // Closing flushes the remaining bytes into `out` and frees the buffer, so it comes before both
    // the throw and the return.
    xmlOutputBufferClose(buf);
    if (rc < 0)
        throw CryptoError(QStringLiteral("Canonicalisation failed"));
    return out;
}

}  // namespace tarvalo::ksef
