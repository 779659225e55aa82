#pragma once
// One printed figure: the median of several runs, its floor measured in the
// same run, the ratio and the verdict against its target.
#include <QString>
#include <cstdio>
#include <limits>
#include <vector>

namespace bench {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

struct Target {
    double max_value = kNone;  // the value must stay below
    double min_value = kNone;  // the value must reach at least
    double max_ratio = kNone;  // value / floor (or floor / value for rates) at most
};

struct Figure {
    QString name;
    QString unit;                // "ms", "doc/s", "MB"
    double value = kNone;        // median of the runs
    double floor = kNone;        // median of the floor's runs, kNone without one
    QString floor_name;          // what the floor is
    bool higher_is_better = false;
    Target target;
    int runs = 0;

    // How many times the floor the figure costs (1.0: at the floor).
    double ratio() const;
    // "PASS", "MISS", or "-" without a target.
    QString verdict() const;
    QString target_text() const;
};

double median(std::vector<double> values);

// Where the lines go (standard output unless set).
void set_output(FILE *stream);
FILE *output();

void print_header();
// One line on standard output, flushed (the parent program relays children's lines).
void print(const Figure &f);
// How many printed lines of this process said MISS.
int printed_misses();

}  // namespace bench
