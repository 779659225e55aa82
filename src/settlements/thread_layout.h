#pragma once
// How settlement threads are put together from a few set-based reads: the
// documents a filter selects (newest first), the parent links around them and
// the related documents (ancestors up to the root, the roots' descendants)
// read by id. The rules of roots and members live here once, for the list,
// the command line and the single thread alike.
#include "database/session.h"
#include "settlements/settlement_thread.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <functional>
#include <vector>

namespace tarvalo::settlement_detail {

// A chain is followed at most this many links up (to its root) or down.
inline constexpr int kMaxThreadDepth = 10;

// Document id -> its parent_id, for documents that have one.
using ParentLinks = QHash<qint64, qint64>;
// Document id -> its corrections (the links turned round).
using ChildLinks = QHash<qint64, QList<qint64>>;
ChildLinks children_of(const ParentLinks &links);

// Every parent link of the file: one range of the parent index (the
// corrections), cheaper than walking the links of thousands of documents.
ParentLinks read_all_parent_links(Session &s);
// The links around one document: its ancestors and everything below them.
ParentLinks read_parent_links_around(Session &s, qint64 id);

// The ids besides `selected` that a thread of theirs may hold: ancestors up
// to the root and every descendant of those and of the selected.
QList<qint64> related_ids(const QList<qint64> &selected, const ParentLinks &links);
// The same with the links turned round once by the caller (a list read in slices).
QList<qint64> related_ids(const QList<qint64> &selected, const ParentLinks &links, const ChildLinks &children);

struct ThreadLayout {
    qint64 root = 0;
    std::vector<qint64> members;  // by id, the root among them
};

// The threads of the `selected` documents (in their order, each root once, at
// its first document). `was_read`: whether a document was read (selected or
// related); a parent that was not does not exist. A selected document's
// root is the first one up the chain without a parent (or whose parent is
// missing, or ten links up); a thread holds the documents below its root up
// to ten links down, each with the nearest root above it.
std::vector<ThreadLayout> lay_out_threads(const QList<qint64> &selected, const ParentLinks &links,
                                          const std::function<bool(qint64)> &was_read);
std::vector<ThreadLayout> lay_out_threads(const QList<qint64> &selected, const ParentLinks &links,
                                          const ChildLinks &children, const std::function<bool(qint64)> &was_read);

// The condition of the documents the filter selects (its values added to `binds`).
QString filter_condition(const SettlementFilter &filter, QVariantList &binds);
// Whether a thread of this status is listed under the status filter.
bool status_passes(const QString &filter, const SettlementStatus &s);

// `ids` in slices of bound values: "id IN (?, ?, …)" conditions with their values.
std::vector<std::pair<QString, QVariantList>> id_conditions(const QList<qint64> &ids);

}  // namespace tarvalo::settlement_detail
