#pragma once
// Every XML document from outside (KSeF answers, UPO, SOAP, files) is parsed
// here: no network, no external entities, no DTD loading.
#include <QByteArray>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace tarvalo {

// Installs, once per process, an entity loader that answers from the bundled
// schema catalog and refuses everything else on the network.
void ensure_safe_xml_loading();

// Parses a document from memory with the safe options (line numbers kept past
// 65535 for error messages); nullptr on failure.
// Parse errors go to `handler` (may be null). The caller frees with xmlFreeDoc.
xmlDocPtr parse_untrusted_xml(const QByteArray &xml, xmlStructuredErrorFunc handler = nullptr, void *ctx = nullptr);

}  // namespace tarvalo
