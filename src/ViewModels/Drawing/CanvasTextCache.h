#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

// A small number for a weight in cache keys: 0 (ultra light) to 8 (black), 3 for any other.
int cacheRank(FontWeight weight);

// The key of a label drawn into a canvas: every input that changes the laid-out text, plus the
// appearance so light and dark keep separate entries.
struct CanvasTextKey {
    std::string_view text;
    double size = 13;
    FontWeight weight = FontWeight::regular;
    const Color& color;
    double multiplier = 1;
    bool dark = false;
    double measureWidth = 0;
    double measureHeight = 0;
};
std::string canvasTextKey(const CanvasTextKey& key);

// A number as the cache writes it: shortest decimal, always with a fraction ("14.0", "12.5").
std::string cacheNumberText(double value);

// Laid-out texts of a canvas that redraws every frame, keyed by string. Bounded by clearing
// itself wholesale once it holds more than `capacity` entries; a hit never evicts. One per
// owning view, used only from its drawing code.
template <typename Laid>
class CanvasTextCache {
  public:
    static constexpr std::size_t capacity = 512;

    template <typename Build>
    const Laid& resolved(const std::string& key, Build&& build) {
        if (auto found = store_.find(key); found != store_.end()) {
            ++hits_;
            return found->second;
        }
        ++misses_;
        if (store_.size() > capacity) store_.clear();  // keeps the buckets
        return store_.emplace(key, std::forward<Build>(build)()).first->second;
    }

    std::size_t size() const { return store_.size(); }

    // Lookups answered from the store and lookups that laid a text out, since creation.
    std::uint64_t hits() const { return hits_; }
    std::uint64_t misses() const { return misses_; }

  private:
    std::unordered_map<std::string, Laid> store_;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
};

}  // namespace pelmox
