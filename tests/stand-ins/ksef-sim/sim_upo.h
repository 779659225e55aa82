#pragma once
// UPO documents in the official v4-3 shape.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace ksef_sim {

struct UpoDocument {
    QString seller_nip, ksef_number, invoice_number;
    QDate issue_date;
    QDateTime sent, numbered;
    QString hash_b64;
};

struct UpoContext {
    bool production = false;
    QString session_reference;
    QString context_nip;
    // Token login: the KSeF token's reference number; XAdES login: the base64
    // SHA-256 of the signed login document.
    QString token_reference;
    QString auth_document_hash;
};

// One invoice (`page` 0) or a session page listing several (`page` 1..n of `pages`).
QByteArray build_upo(const UpoContext &ctx, const QList<UpoDocument> &documents, int page = 0, int pages = 0);

QString iso_utc(const QDateTime &t);  // "2025-09-16T09:05:40.841+00:00"

}  // namespace ksef_sim
