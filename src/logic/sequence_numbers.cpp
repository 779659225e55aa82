#include "logic/sequence_numbers.h"

#include "database/row_cursor.h"
#include "database/values.h"

#include <algorithm>
#include <limits>

namespace tarvalo {

namespace {
QString day_text(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// One holder as a part reads it; across parts the higher id wins a tie.
struct Holder {
    HeldNumber held;
    qint64 id = 0;
};

bool better(const Holder &candidate, const std::optional<Holder> &current, bool descending) {
    if (!current) return true;
    if (candidate.held.number != current->held.number) {
        return descending ? candidate.held.number > current->held.number : candidate.held.number < current->held.number;
    }
    return candidate.id > current->id;
}
}  // namespace

SequenceNumbers::SequenceNumbers(Session &session, InvoiceCategory category, QStringList types, int year,
                                 std::optional<int> month)
    : session_(session) {
    // One part per type and month condition, so that every read is a seek in
    // the index that begins (category, type, year, month).
    for (const QString &type : types) {
        const QString head = QStringLiteral("category = ? AND type = ? AND sequence_year = ? AND ");
        const QVariantList binds{enum_name(category), type, year};
        if (month) {
            parts_.push_back({head + QStringLiteral("sequence_month = ?"), binds + QVariantList{*month}});
        } else {
            parts_.push_back({head + QStringLiteral("sequence_month IS NULL"), binds});
            // Documents numbered while the numbering was monthly count in the year too.
            parts_.push_back({head + QStringLiteral("sequence_month IS NOT NULL"), binds});
        }
    }
}

void SequenceNumbers::add(long long number, const QDate &day) { extras_[number] = day; }

std::optional<HeldNumber> SequenceNumbers::one(const QString &condition, const QVariantList &values,
                                               bool descending) const {
    std::optional<Holder> best;
    for (const Part &part : parts_) {
        const QString sql = QStringLiteral("SELECT sequence_number, date_issue, id FROM invoices WHERE %1 AND "
                                           "sequence_number IS NOT NULL AND %2 ORDER BY sequence_number %3, id DESC LIMIT 1")
                                .arg(part.where, condition, descending ? QStringLiteral("DESC") : QStringLiteral("ASC"));
        session_.each_row(sql, part.binds + values, [&](const RowCursor &row) {
            const Holder h{{row.integer(0), datetime_from_db(row.value(1)).date()}, row.integer(2)};
            if (better(h, best, descending)) best = h;
        });
    }
    if (best) return best->held;
    return std::nullopt;
}

std::optional<HeldNumber> SequenceNumbers::extra(std::map<long long, QDate>::const_iterator it) const {
    if (it == extras_.end()) return std::nullopt;
    return HeldNumber{it->first, it->second};
}

std::optional<HeldNumber> SequenceNumbers::at(long long number) const {
    if (auto held = one(QStringLiteral("sequence_number = ?"), {number}, true)) return held;
    return extra(extras_.find(number));
}

bool SequenceNumbers::held_by_another(long long number, qint64 id) const {
    for (const Part &part : parts_) {
        const QVariant taken = session_.scalar(
            QStringLiteral("SELECT 1 FROM invoices WHERE %1 AND sequence_number = ? AND id <> ? LIMIT 1").arg(part.where),
            part.binds + QVariantList{number, id});
        if (taken.isValid()) return true;
    }
    return false;
}

namespace {
// The nearer of a position and a text holder; on one number the position wins.
std::optional<HeldNumber> nearer(const std::optional<HeldNumber> &position, const std::optional<HeldNumber> &text,
                                 bool descending) {
    if (!position) return text;
    if (!text || text->number == position->number) return position;
    return (descending ? text->number > position->number : text->number < position->number) ? text : position;
}
}  // namespace

std::optional<HeldNumber> SequenceNumbers::below(long long number) const {
    auto it = extras_.lower_bound(number);
    const auto text = it == extras_.begin() ? std::nullopt : extra(std::prev(it));
    return nearer(one(QStringLiteral("sequence_number < ?"), {number}, true), text, true);
}

std::optional<HeldNumber> SequenceNumbers::above(long long number) const {
    return nearer(one(QStringLiteral("sequence_number > ?"), {number}, false), extra(extras_.upper_bound(number)), false);
}

std::optional<HeldNumber> SequenceNumbers::lowest() const {
    return above(std::numeric_limits<long long>::min());
}

std::optional<HeldNumber> SequenceNumbers::highest() const {
    return below(std::numeric_limits<long long>::max());
}

std::optional<std::vector<long long>> SequenceNumbers::numbers_by_day(const QDate &date, bool after,
                                                                      std::size_t limit) const {
    // The stored form begins with the day, so the day's texts sort between the
    // day alone and the next day.
    const QString range = after ? QStringLiteral("date_issue >= ?") : QStringLiteral("date_issue < ?");
    const QString bound = day_text(after ? date : date.addDays(1));
    std::vector<long long> out;
    const qint64 cap = limit >= std::size_t(std::numeric_limits<qint64>::max()) ? -1 : qint64(limit) + 1;
    for (const Part &part : parts_) {
        for (const QString &condition : {range, QStringLiteral("date_issue IS NULL")}) {
            QVariantList binds = part.binds;
            if (condition == range) binds << bound;
            binds << cap;
            session_.each_row(QStringLiteral("SELECT sequence_number FROM invoices WHERE %1 AND sequence_number IS NOT NULL "
                                             "AND %2 LIMIT ?")
                                  .arg(part.where, condition),
                              binds, [&](const RowCursor &row) { out.push_back(row.integer(0)); });
            if (out.size() > limit) return std::nullopt;
        }
    }
    for (const auto &[number, day] : extras_) {
        if (!day.isValid() || (after ? day >= date : day <= date)) out.push_back(number);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

FreeNumber find_free_number(const SequenceNumbers &numbers, const QDate &date) {
    const std::optional<HeldNumber> top = numbers.highest();
    if (!top) return {};
    auto lower_fits = [&](const QDate &d) { return !d.isValid() || d <= date; };
    auto upper_fits = [&](const QDate &d) { return !d.isValid() || date <= d; };
    auto gap = [](long long number) { return FreeNumber{number, true, false, {}}; };

    // Candidates start at 1: a forced number below it must not propose 0 or less.
    if (const auto first = numbers.lowest(); first->number > 1 && upper_fits(first->day)) return gap(1);

    // A gap that takes the date has a lower neighbour on or before it and an
    // upper one on or after it: the gaps are found from whichever side of the
    // date holds few numbers. Gaps come in the order of their neighbours, so
    // the first that fits is the answer.
    constexpr std::size_t kFew = 256;
    auto from_uppers = [&](const std::vector<long long> &uppers) -> std::optional<long long> {
        for (std::size_t i = 0; i < uppers.size(); ++i) {
            const long long b = uppers[i];
            if (i > 0 && uppers[i - 1] == b - 1) continue;
            const auto a = numbers.below(b);
            if (!a) continue;  // the lowest, done above
            const long long candidate = std::max(a->number + 1, 1LL);
            // The day read by the day may be a holder that does not count.
            if (candidate < b && lower_fits(a->day) && upper_fits(numbers.at(b)->day)) return candidate;
        }
        return std::nullopt;
    };
    auto from_lowers = [&](const std::vector<long long> &lowers) -> std::optional<long long> {
        for (std::size_t i = 0; i < lowers.size(); ++i) {
            const long long a = lowers[i];
            if (i + 1 < lowers.size() && lowers[i + 1] == a + 1) continue;
            const auto b = numbers.above(a);
            if (!b) continue;  // the highest: the next number, below
            const long long candidate = std::max(a + 1, 1LL);
            if (candidate < b->number && upper_fits(b->day) && lower_fits(numbers.at(a)->day)) return candidate;
        }
        return std::nullopt;
    };
    std::optional<long long> found;
    if (const auto uppers = numbers.numbers_by_day(date, true, kFew)) {
        found = from_uppers(*uppers);
    } else if (const auto lowers = numbers.numbers_by_day(date, false, kFew)) {
        found = from_lowers(*lowers);
    } else {
        found = from_uppers(*numbers.numbers_by_day(date, true, std::numeric_limits<std::size_t>::max()));
    }
    if (found) return gap(*found);
    if (top->day.isValid() && date < top->day) return {top->number + 1, false, true, *top};
    return {top->number + 1, false, false, *top};
}

}  // namespace tarvalo
