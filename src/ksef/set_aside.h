#pragma once
// Documents a synchronisation could not store, kept in a list the user sees
// ("Nieczytelne dokumenty KSeF"): a damaged document (retried by each next
// synchronisation), a document that clashes with an invoice kept here, a KSeF
// number an older version stored twice with different contents.
#include "database/models.h"
#include "database/session.h"

#include <QString>
#include <vector>

namespace tarvalo::ksef {

inline const QString kSetAsideTitle = QStringLiteral("Nieczytelne dokumenty KSeF");

enum class SetAsideKind { Damaged, Conflict, Duplicate };

struct SetAsideDocument {
    QString ksef_number;
    SetAsideKind kind = SetAsideKind::Damaged;
    QString category;     // "PURCHASE" or "SALES" (empty for a duplicate)
    QString environment;  // "prod", "test" or "demo"
    QString reason;
    QString first_seen, last_tried;  // ISO, UTC
    int attempts = 0;
};

QString set_aside_kind_label(SetAsideKind kind);  // "uszkodzony", "konflikt", "powtórzony"

// Adds or renews the entry in `s`'s transaction.
void set_aside(Session &s, const QString &ksef_number, SetAsideKind kind, InvoiceCategory category,
               const QString &environment, const QString &reason);
// Removes it (the document is stored now).
void clear_set_aside(Session &s, const QString &ksef_number);
// Every entry, oldest first; `category`/`environment` narrow it when given.
std::vector<SetAsideDocument> set_aside_documents(Session &s, const QString &category = {},
                                                  const QString &environment = {});

}  // namespace tarvalo::ksef
