#include "ViewModels/Charts/SampleFingerprint.h"

#include <bit>

#include "Models/History/UnixTime.h"

namespace pelmox {
namespace {

// FNV-1a over 64-bit words: each step is a bijection of the running hash, so a change in any
// single word always changes the result.
class WordHash {
  public:
    void add(std::uint64_t word) { hash_ = (hash_ ^ word) * 0x100000001b3ULL; }
    void add(double value) { add(std::bit_cast<std::uint64_t>(value)); }
    // The value, 0 when absent; presence goes into the sample's flag word.
    void add(const std::optional<double>& value) { add(value.value_or(0.0)); }
    std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::uint64_t flagWord(const PowerSample& sample) {
    std::uint64_t flags = 0;
    int bit = 0;
    for (const bool flag :
         {sample.isCharging, sample.externalConnected, sample.precededByGap,
          sample.ecpuW.has_value(), sample.pcpuW.has_value(), sample.gpuW.has_value(),
          sample.aneW.has_value(), sample.dramW.has_value(), sample.powerInW.has_value()}) {
        flags |= static_cast<std::uint64_t>(flag) << bit++;
    }
    return flags;
}

}  // namespace

SampleFingerprint SampleFingerprint::of(const PowerSampleList& samples) {
    SampleFingerprint fingerprint;
    fingerprint.count = samples.size();
    if (samples.empty()) return fingerprint;
    fingerprint.firstStamp = referenceDateSeconds(samples.front().timestamp);
    fingerprint.lastStamp = referenceDateSeconds(samples.back().timestamp);
    WordHash hash;
    for (const auto& sample : samples) {
        hash.add(static_cast<std::uint64_t>(sample.timestamp.time_since_epoch().count()));
        hash.add(sample.wattage);
        hash.add(sample.batteryPct);
        hash.add(sample.ecpuW);
        hash.add(sample.pcpuW);
        hash.add(sample.gpuW);
        hash.add(sample.aneW);
        hash.add(sample.dramW);
        hash.add(sample.powerInW);
        hash.add(flagWord(sample));
    }
    fingerprint.contentHash = hash.value();
    return fingerprint;
}

}  // namespace pelmox
