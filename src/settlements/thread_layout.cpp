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

ChildLinks children_of(const ParentLinks &links) {
    ChildLinks out;
    for (auto it = links.cbegin(); it != links.cend(); ++it) out[it.value()] << it.key();
    return out;
}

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
    return related_ids(selected, links, children_of(links));
}

QList<qint64> related_ids(const QList<qint64> &selected, const ParentLinks &links, const ChildLinks &children) {
    // Most documents have no parent and no correction: nothing is related to them.
    QList<qint64> seeds;
    for (qint64 id : selected) {
        if (links.contains(id) || children.contains(id)) seeds << id;
    }
    QSet<qint64> known(seeds.begin(), seeds.end());
    QList<qint64> out;
    for (qsizetype k = 0, linked = seeds.size(); k < linked; ++k) {
        qint64 cur = seeds[k];
        for (int depth = 0; depth < kMaxThreadDepth; ++depth) {
            const auto parent = links.constFind(cur);
            if (parent == links.cend()) break;
            cur = *parent;
            if (known.contains(cur)) continue;
            known.insert(cur);
            out << cur;
            seeds << cur;
        }
    }
    walk_down(seeds, children, known, [&out](qint64 id) { out << id; });
    return out;
}

std::vector<ThreadLayout> lay_out_threads(const QList<qint64> &selected, const ParentLinks &links,
                                          const std::function<bool(qint64)> &was_read) {
    return lay_out_threads(selected, links, children_of(links), was_read);
}

std::vector<ThreadLayout> lay_out_threads(const QList<qint64> &selected, const ParentLinks &links,
                                          const ChildLinks &children, const std::function<bool(qint64)> &was_read) {
    // A document without parent and corrections is a thread of its own; only
    // the linked ones (every document a chain walks through is one) need the
    // rules below.
    const auto linked = [&](qint64 id) { return links.contains(id) || children.contains(id); };
    // Each selected document's root, the roots in the order of their first document.
    std::vector<ThreadLayout> out;
    out.reserve(size_t(selected.size()));
    QList<qint64> roots;  // the linked ones
    QSet<qint64> root_set;
    QHash<qint64, size_t> position;
    for (qint64 id : selected) {
        if (!linked(id)) {
            out.push_back({id, {id}});
            continue;
        }
        qint64 cur = id;
        for (int depth = 0;; ++depth) {
            const auto parent = links.constFind(cur);
            if (parent == links.cend() || depth == kMaxThreadDepth || !was_read(*parent)) break;
            cur = *parent;
        }
        if (root_set.contains(cur)) continue;
        root_set.insert(cur);
        roots << cur;
        position.insert(cur, out.size());
        out.push_back({cur, {}});
    }
    // Their members: the roots and what lies below them.
    QSet<qint64> member_set = root_set;
    QList<qint64> members = roots;
    walk_down(roots, children, member_set, [&](qint64 id) {
        if (was_read(id)) members << id;
    });
    std::sort(members.begin(), members.end());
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
