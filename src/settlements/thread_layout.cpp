/*
 * Works out which documents form a thread, using ids and parent links alone. related_ids tells the
 * caller what to read beyond its selection; once that is read, lay_out_threads assigns each
 * document to a root. Both climb from the selected documents and then go down breadth first with
 * walk_down, at most kMaxThreadDepth links each way, so that even links forming a circle come to
 * an end.
 */
#include "settlements/thread_layout.h"

#include <QSqlQuery>
#include <algorithm>
#include <deque>

namespace tarvalo::settlement_detail {

namespace {
ParentLinks links_of(QSqlQuery q) {
    ParentLinks out;
    while (q.next()) out.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    return out;
}

// The children come in hash order; lay_out_threads sorts its members afterwards.
QHash<qint64, QList<qint64>> children_of(const ParentLinks &links) {
    QHash<qint64, QList<qint64>> out;
    for (auto it = links.cbegin(); it != links.cend(); ++it) out[it.value()] << it.key();
    return out;
}

// Everything within kMaxThreadDepth links below the seeds, each reached first
// at its shortest distance from any seed (all seeds start together), calling
// `reached` for each document below a seed that no seed is.
template <class F>
void walk_down(const QList<qint64> &seeds, const QHash<qint64, QList<qint64>> &children, QSet<qint64> &seen,
               F reached) {
    // First in, first out: a nearer document is handled before a farther one. Otherwise a document
    // first reached by a longer way could hit the depth limit and lose its descendants.
    std::deque<std::pair<qint64, int>> queue;
    for (qint64 id : seeds) queue.emplace_back(id, 0);
    while (!queue.empty()) {
        const auto [id, depth] = queue.front();
        queue.pop_front();
        if (depth == kMaxThreadDepth) continue;
        const auto kids = children.constFind(id);
        if (kids == children.cend()) continue;
        for (qint64 child : *kids) {
            // The caller puts the seeds in `seen` beforehand, so a seed lying below another is not
            // reported but still starts its own walk at depth 0.
            if (seen.contains(child)) continue;
            seen.insert(child);
            reached(child);
            queue.emplace_back(child, depth + 1);
        }
    }
}
}  // namespace

ParentLinks read_all_parent_links(Session &s) {
    return links_of(s.query(QStringLiteral("SELECT id, parent_id FROM invoices WHERE parent_id IS NOT NULL")));
}

// Climbs from the document, then descends from each ancestor found, so siblings are included: with
// 2 and 3 both below 1, asking for 3 gives the links of 2 and 3. The depth bounds stop the
// recursion, since UNION ALL does not drop repeated rows.
ParentLinks read_parent_links_around(Session &s, qint64 id) {
    return links_of(s.query(
        QStringLiteral("WITH RECURSIVE up(id, depth) AS (SELECT ?, 0 UNION ALL SELECT i.parent_id, up.depth + 1 "
                       "FROM invoices i JOIN up ON i.id = up.id WHERE i.parent_id IS NOT NULL AND up.depth < %1), "
                       "down(id, depth) AS (SELECT id, 0 FROM up UNION ALL SELECT i.id, down.depth + 1 "
                       "FROM invoices i JOIN down ON i.parent_id = down.id WHERE down.depth < %1) "
                       "SELECT id, parent_id FROM invoices WHERE id IN (SELECT id FROM down) AND parent_id IS NOT NULL")
            .arg(kMaxThreadDepth),
        {id}));
}

QList<qint64> related_ids(const QList<qint64> &selected, const ParentLinks &links) {
    QSet<qint64> known(selected.begin(), selected.end());
    QList<qint64> out;
    QList<qint64> seeds = selected;
    for (qint64 id : selected) {
        qint64 cur = id;
        for (int depth = 0; depth < kMaxThreadDepth; ++depth) {
            const auto parent = links.constFind(cur);
            if (parent == links.cend()) break;
            cur = *parent;
            // A known ancestor does not end the climb: it may be a selected document not yet
            // climbed from, or the point where an earlier climb ran out of links.
            if (known.contains(cur)) continue;
            known.insert(cur);
            out << cur;
            seeds << cur;
        }
    }
    walk_down(seeds, children_of(links), known, [&out](qint64 id) { out << id; });
    return out;
}

std::vector<ThreadLayout> lay_out_threads(const QList<qint64> &selected, const ParentLinks &links,
                                          const QSet<qint64> &read) {
    // Each selected document's root, the roots in the order of their first document.
    QList<qint64> roots;
    QSet<qint64> root_set;
    for (qint64 id : selected) {
        qint64 cur = id;
        for (int depth = 0;; ++depth) {
            const auto parent = links.constFind(cur);
            // Stops at a missing link, at ten links, or below a parent that was not read: for 7
            // under 5 under an unread 2, the root is 5.
            if (parent == links.cend() || depth == kMaxThreadDepth || !read.contains(*parent)) break;
            cur = *parent;
        }
        if (root_set.contains(cur)) continue;
        root_set.insert(cur);
        roots << cur;
    }
    // The members: the roots and what lies below them.
    QSet<qint64> member_set = root_set;
    QList<qint64> members = roots;
    // An unread id is marked as seen but not listed, as there is no document to show for it.
    walk_down(roots, children_of(links), member_set, [&](qint64 id) {
        if (read.contains(id)) members << id;
    });
    // One sort here is enough: members are handed out in this order, so each thread's list is
    // ascending too.
    std::sort(members.begin(), members.end());

    std::vector<ThreadLayout> out;
    out.reserve(size_t(roots.size()));
    QHash<qint64, size_t> position;
    for (qint64 r : roots) {
        position.insert(r, out.size());
        out.push_back({r, {}});
    }
    // One root can lie below another. In a chain 1 to 13 with 13 and 5 selected, 13 climbs ten
    // links to 3 and 5 climbs to 1; documents 3 to 13 then go to root 3, and 1 and 2 to root 1.
    for (qint64 m : members) {
        // Up to the nearest root; a member more than ten links below every root belongs to none.
        qint64 id = m;
        for (int step = 0; step <= kMaxThreadDepth && member_set.contains(id); ++step) {
            if (root_set.contains(id)) break;
            const auto parent = links.constFind(id);
            if (parent == links.cend()) break;
            id = *parent;
        }
        const auto at = position.constFind(id);
        if (at != position.cend()) out[*at].members.push_back(m);
    }
    return out;
}

// Limits the placeholders in one statement: 1200 ids give slices of 500, 500 and 200. No ids give
// no conditions, so callers run no query and "IN ()" does not arise.
std::vector<std::pair<QString, QVariantList>> id_conditions(const QList<qint64> &ids) {
    constexpr qsizetype kSlice = 500;
    std::vector<std::pair<QString, QVariantList>> out;
    for (qsizetype start = 0; start < ids.size(); start += kSlice) {
        const qsizetype n = std::min(kSlice, ids.size() - start);
        QVariantList binds;
        binds.reserve(n);
        for (qsizetype i = start; i < start + n; ++i) binds << ids[i];
        QString marks = QStringLiteral("?");
        // n is at least 1 inside the loop, so the repeat count is not negative.
        marks += QStringLiteral(", ?").repeated(n - 1);
        out.emplace_back(QStringLiteral("id IN (%1)").arg(marks), binds);
    }
    return out;
}

}  // namespace tarvalo::settlement_detail
