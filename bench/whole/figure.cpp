/*
 * Turns measured numbers into table lines: value and floor give a ratio, value, ratio and target
 * give a verdict, and print() writes them and counts a MISS. NaN (kNone) marks a number that was
 * not measured or a limit that was not set, and it shows as a dash. The output stream and the miss
 * count are shared by the whole process, so the stream should be set before the header is printed.
 */
#include "figure.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

namespace {
// NaN compares unequal even to itself, so a test against kNone with == would not find it.
bool has(double v) { return !std::isnan(v); }
int g_misses = 0;
FILE *g_out = stdout;

QString number(double v, const QString &unit) {
    if (!has(v)) return QStringLiteral("-");
    // 12.34 ms prints as "12.3 ms", 250.4 ms as "250 ms"; other units are rounded to whole
    // numbers.
    const int decimals = unit == QLatin1String("ms") && v < 100 ? 1 : 0;
    return QStringLiteral("%1 %2").arg(v, 0, 'f', decimals).arg(unit);
}
}  // namespace

double median(std::vector<double> values) {
    if (values.empty()) return kNone;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count takes the mean of the middle two: 1, 2, 4, 9 give 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Figure::ratio() const {
    if (!has(value) || !has(floor) || floor <= 0 || value <= 0) return kNone;
    // A rate of 100 against a floor of 200 gives 2, just as 20 ms against 10 ms does.
    return higher_is_better ? floor / value : value / floor;
}

QString Figure::verdict() const {
    if (!has(target.max_value) && !has(target.min_value) && !has(target.max_ratio)) return QStringLiteral("-");
    // A target whose value was not measured counts as missed.
    if (!has(value)) return QStringLiteral("MISS");
    bool ok = true;
    if (has(target.max_value)) ok = ok && value < target.max_value;
    if (has(target.min_value)) ok = ok && value >= target.min_value;
    if (has(target.max_ratio)) ok = ok && has(ratio()) && ratio() <= target.max_ratio;
    return ok ? QStringLiteral("PASS") : QStringLiteral("MISS");
}

QString Figure::target_text() const {
    QStringList parts;
    if (has(target.max_value)) parts << QStringLiteral("< %1").arg(number(target.max_value, unit));
    if (has(target.min_value)) parts << QStringLiteral(">= %1").arg(number(target.min_value, unit));
    if (has(target.max_ratio)) parts << QStringLiteral("<= %1x").arg(target.max_ratio);
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(", "));
}

void set_output(FILE *stream) { g_out = stream; }
FILE *output() { return g_out; }

void print_header() {
    std::fprintf(g_out, "%-44s %12s  %12s %-38s %6s  %-22s %s\n", "figure", "median", "floor", "(floor is)", "ratio", "target",
                "verdict");
    std::fflush(g_out);
}

void print(const Figure &f) {
    const double r = f.ratio();
    const QString ratio = has(r) ? QString::number(r, 'f', 2) : QStringLiteral("-");
    std::fprintf(g_out, "%-44s %12s  %12s %-38s %6s  %-22s %s\n", qPrintable(f.name), qPrintable(number(f.value, f.unit)),
                qPrintable(number(f.floor, f.unit)), qPrintable(f.floor_name.isEmpty() ? QStringLiteral("-") : f.floor_name),
                qPrintable(ratio), qPrintable(f.target_text()), qPrintable(f.verdict()));
    std::fflush(g_out);
    if (f.verdict() == QLatin1String("MISS")) ++g_misses;
}

int printed_misses() { return g_misses; }

}  // namespace bench
