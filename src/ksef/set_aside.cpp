/*
 * Keeps a list of KSeF documents that were put aside, with the reason and the number of tries.
 * Writing creates the table when needed, while clearing and listing treat a missing table as an
 * empty list. Kinds are stored as English words and converted back on reading; the Polish labels
 * are for display only.
 */
#include "ksef/set_aside.h"

#include "database/ksef_tables.h"
#include "database/enums.h"
#include "logic/clock.h"

namespace tarvalo::ksef {

namespace {
// These words are stored in the database and kind_of must recognise them, so changing one here
// would make existing rows read as Damaged.
QString kind_name(SetAsideKind kind) {
    switch (kind) {
    case SetAsideKind::Damaged: return QStringLiteral("damaged");
    case SetAsideKind::Conflict: return QStringLiteral("conflict");
    case SetAsideKind::Duplicate: return QStringLiteral("duplicate");
    }
    return QStringLiteral("damaged");
}

// Any unknown word reads as Damaged, so a row is still listed.
SetAsideKind kind_of(const QString &name) {
    if (name == QLatin1String("conflict")) return SetAsideKind::Conflict;
    if (name == QLatin1String("duplicate")) return SetAsideKind::Duplicate;
    return SetAsideKind::Damaged;
}
}  // namespace

QString set_aside_kind_label(SetAsideKind kind) {
    switch (kind) {
    case SetAsideKind::Damaged: return QStringLiteral("uszkodzony");
    case SetAsideKind::Conflict: return QStringLiteral("konflikt");
    case SetAsideKind::Duplicate: return QStringLiteral("powtórzony");
    }
    return {};
}

// There is one row per number and kind. A second call for the same pair raises attempts from 1 to
// 2 and replaces reason and last_tried, while first_seen, category and environment stay as first
// written. The same number under another kind gets its own row.
void set_aside(Session &s, const QString &ksef_number, SetAsideKind kind, InvoiceCategory category,
               const QString &environment, const QString &reason) {
    create_ksef_tables(s);
    const QString now = clock::now().toUTC().toString(Qt::ISODateWithMs);
    s.exec(QStringLiteral("INSERT INTO ksef_set_aside (ksef_number, category, environment, kind, reason, first_seen, last_tried, attempts) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, 1) ON CONFLICT (ksef_number, kind) DO UPDATE SET "
                          "reason = excluded.reason, last_tried = excluded.last_tried, attempts = attempts + 1"),
           {ksef_number, enum_name(category), environment, kind_name(kind), reason, now, now});
}

void clear_set_aside(Session &s, const QString &ksef_number) {
    if (!s.connection().tables().contains(QStringLiteral("ksef_set_aside"))) return;
    // Rows of kind duplicate survive, so clearing a number does not erase the note that it was a
    // repeat.
    s.exec(QStringLiteral("DELETE FROM ksef_set_aside WHERE ksef_number = ? AND kind <> 'duplicate'"), {ksef_number});
}

// An empty category or environment means no filter on that column.
std::vector<SetAsideDocument> set_aside_documents(Session &s, const QString &category, const QString &environment) {
    std::vector<SetAsideDocument> out;
    if (!s.connection().tables().contains(QStringLiteral("ksef_set_aside"))) return out;
    // An always-true start lets each filter be appended with AND, whether or not another came
    // before it. Values are bound in the order their placeholders are added.
    QString where = QStringLiteral("1 = 1");
    QVariantList binds;
    if (!category.isEmpty()) {
        where += QStringLiteral(" AND category = ?");
        binds << category;
    }
    if (!environment.isEmpty()) {
        where += QStringLiteral(" AND environment = ?");
        binds << environment;
    }
    // Sorting by id keeps a document's place after repeated tries, since the update on conflict
    // leaves the id alone.
    QSqlQuery q = s.query(QStringLiteral("SELECT ksef_number, kind, category, environment, reason, first_seen, last_tried, attempts "
                                         "FROM ksef_set_aside WHERE %1 ORDER BY id")
                              .arg(where),
                          binds);
    while (q.next()) {
        SetAsideDocument d;
        d.ksef_number = q.value(0).toString();
        d.kind = kind_of(q.value(1).toString());
        d.category = q.value(2).toString();
        d.environment = q.value(3).toString();
        d.reason = q.value(4).toString();
        d.first_seen = q.value(5).toString();
        d.last_tried = q.value(6).toString();
        d.attempts = q.value(7).toInt();
        out.push_back(d);
    }
    return out;
}

}  // namespace tarvalo::ksef
