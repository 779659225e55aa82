#pragma once
// The demo data's one source of chance: a small generator of its own
// (splitmix64), so a seed gives the same file on every machine and library.
#include <QtGlobal>
#include <vector>

namespace tarvalo::demo {

class DemoRandom {
public:
    explicit DemoRandom(quint64 seed) : state_(seed) {}

    quint64 next() {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // lo..hi, both included
    int between(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }
    bool chance(double p) { return unit() < p; }
    // An index below `count`, the first ones the likeliest (regular customers).
    int skewed(int count) { const double u = unit(); return int(u * u * count); }
    template <class T> const T &pick(const std::vector<T> &v) { return v[size_t(between(0, int(v.size()) - 1))]; }

private:
    quint64 state_;
};

}  // namespace tarvalo::demo
