#pragma once
// A memo of values made from stored texts, alive on its thread for one read:
// the rows of one read repeat their texts (the company's snapshot on every
// sale, a month's few dozen issue days), so each distinct text is made into
// its value once. One inside another leaves the outer one in charge; without
// one, every value is made anew.
#include <QHash>
#include <QString>

namespace tarvalo {

template <class V>
class ReadMemo {
public:
    ReadMemo() {
        if (!current_) {
            current_ = this;
            owner_ = true;
        }
    }
    ~ReadMemo() {
        if (owner_) current_ = nullptr;
    }
    ReadMemo(const ReadMemo &) = delete;
    ReadMemo &operator=(const ReadMemo &) = delete;

    // The value of `text`: remembered by the memo alive on this thread, else `make(text)`.
    template <class Make>
    static V of(const QString &text, Make make) {
        ReadMemo *memo = current_;
        if (!memo) return make(text);
        auto it = memo->values_.constFind(text);
        if (it == memo->values_.constEnd()) it = memo->values_.insert(text, make(text));
        return *it;
    }

private:
    static inline thread_local ReadMemo *current_ = nullptr;
    bool owner_ = false;
    QHash<QString, V> values_;
};

}  // namespace tarvalo
