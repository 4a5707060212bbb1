#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "ViewModels/PowerViewModel/PowerSampleList.h"

namespace pelmox {

// What a history chart's memo compares to tell whether a window of samples changed: the count,
// the first and last time stamps (seconds since the reference date, 0 without samples) and a
// hash of every field the charts read. Two lists with the same ends and count but one value
// changed in between differ here. Hashing walks the samples once.
struct SampleFingerprint {
    std::size_t count = 0;
    double firstStamp = 0;
    double lastStamp = 0;
    std::uint64_t contentHash = 0;

    static SampleFingerprint of(const PowerSampleList& samples);
    bool operator==(const SampleFingerprint&) const = default;
};

// Whether two windows hold the same samples: at once when they share storage, else by content.
inline bool sameSamples(const PowerSampleList& a, const PowerSampleList& b) {
    return a.sharesStorageWith(b) || (a.size() == b.size() && SampleFingerprint::of(a) == SampleFingerprint::of(b));
}

// The last derivation of one chart instance with the key it was made from; a key that differs
// derives afresh. Counts its derivations. Main thread only, like the chart that owns it.
template <typename Key, typename Value>
class ChartMemo {
  public:
    template <typename Build>
    const Value& get(const Key& key, Build&& build) {
        if (!key_ || !(*key_ == key)) {
            key_.reset();
            value_ = std::forward<Build>(build)();
            key_ = key;
            ++derivations_;
        }
        return value_;
    }

    std::size_t derivations() const { return derivations_; }

  private:
    std::optional<Key> key_;
    Value value_{};
    std::size_t derivations_ = 0;
};

}  // namespace pelmox
