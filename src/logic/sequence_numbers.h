#pragma once
// The numbers one numbering sequence holds, read through its two indexes a few
// rows at a time (by number, and by issue day), and the free number an issue
// date gets there. Only the gaps whose neighbours could take the date are
// looked at, so a proposal costs about the same in a file of any size.
#include "database/enums.h"
#include "database/session.h"

#include <QDate>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace tarvalo {

// A held number with the issue day of its holder; an invalid day does not
// bound the neighbours. Of two holders of one number the later one counts.
struct HeldNumber {
    long long number = 0;
    QDate day;
};

class SequenceNumbers {
public:
    // The sequence of (category, one of `types`) in `year`, and in `month` when
    // it is numbered monthly (a yearly one counts every document of the year).
    SequenceNumbers(Session &session, InvoiceCategory category, QStringList types, int year, std::optional<int> month);

    // A number held without a position (a document's number text); a position
    // holding the same number wins.
    void add(long long number, const QDate &day);

    std::optional<HeldNumber> at(long long number) const;
    // Whether a position of the sequence holds `number` on a document other than `id`.
    bool held_by_another(long long number, qint64 id) const;
    std::optional<HeldNumber> below(long long number) const;  // the highest held under it
    std::optional<HeldNumber> above(long long number) const;  // the lowest held over it
    std::optional<HeldNumber> lowest() const;
    std::optional<HeldNumber> highest() const;

    // The held numbers, ascending and each once, whose holder's day is on or
    // after `date` (`after`) or on or before it, undated ones included; nullopt
    // when more than `limit` positions are on that side.
    std::optional<std::vector<long long>> numbers_by_day(const QDate &date, bool after, std::size_t limit) const;

private:
    struct Part {
        QString where;  // category, type, year and month
        QVariantList binds;
    };
    std::optional<HeldNumber> one(const QString &condition, const QVariantList &values, bool descending) const;
    std::optional<HeldNumber> extra(std::map<long long, QDate>::const_iterator it) const;

    Session &session_;
    std::vector<Part> parts_;
    std::map<long long, QDate> extras_;
};

// The free number of `date` in `numbers`: the first gap whose neighbours'
// days allow the date, else the one after the highest. `refused` when the
// highest one's day is after the date and no gap takes it (`number` is then
// the one after the highest all the same).
struct FreeNumber {
    long long number = 1;
    bool in_gap = false;
    bool refused = false;
    HeldNumber highest;  // for the refusal
};
FreeNumber find_free_number(const SequenceNumbers &numbers, const QDate &date);

}  // namespace tarvalo
