#pragma once
// Every XML document from outside (KSeF answers, UPO, SOAP, files) is parsed
// here: no network, no external entities, no DTD loading.
#include <QByteArray>
#include <QString>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace tarvalo {

// Installs, once per process, an entity loader that answers from the bundled
// schema catalog and refuses everything else on the network.
void ensure_safe_xml_loading();

// Largest outside document read at all: far above any answer or document the
// program takes (KSeF accepts an invoice of 1 MB, 3 MB with attachments), far
// below what libxml2's int length can hold.
constexpr qsizetype kMaxXmlBytes = 64 * 1024 * 1024;
// Largest FA(3) document KSeF takes (an invoice with attachments).
constexpr qsizetype kMaxFa3Bytes = 3 * 1024 * 1024;

// True when the document's prolog declares a document type (<!DOCTYPE ...>).
// Outside documents never need one, and its entities are what makes a small
// file cost minutes and gigabytes to parse, so they are refused unread.
bool declares_dtd(const QByteArray &xml);

// Why a document is not in the encoding KSeF accepts (UTF-8 without a byte
// order mark), in Polish; empty when it is.
QString ksef_encoding_problem(const QByteArray &xml);

// Parses a document from memory with the safe options (line numbers kept past
// 65535 for error messages); nullptr on failure, also for a document that
// declares a DTD or is larger than kMaxXmlBytes.
// Parse errors go to `handler` (may be null). The caller frees with xmlFreeDoc.
xmlDocPtr parse_untrusted_xml(const QByteArray &xml, xmlStructuredErrorFunc handler = nullptr, void *ctx = nullptr);

}  // namespace tarvalo
