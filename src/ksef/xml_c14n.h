#pragma once
// Exclusive XML canonicalisation (xml-exc-c14n, without comments) with libxml2,
// of a whole document or of one element's subtree in its place.
#include <QByteArray>

#include <libxml/tree.h>

namespace tarvalo::ksef {

// `subtree` null: the whole document. Otherwise the element and everything below
// it; `excluded` (optional) is left out together with its subtree, as the
// enveloped-signature transform does. Throws CryptoError when libxml2 fails.
QByteArray exclusive_c14n(xmlDocPtr doc, xmlNodePtr subtree = nullptr, xmlNodePtr excluded = nullptr);

}  // namespace tarvalo::ksef
