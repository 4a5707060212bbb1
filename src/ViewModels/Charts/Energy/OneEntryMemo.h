#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace pelmox {

// A cache of one result: the last key and the value built for it. A request whose key the
// stored one matches gets the stored value; any other replaces it. Values are shared, so a
// caller may keep one after the memo moved on. Thread-safe; a build runs outside the lock, so
// two threads that miss at once both build and the later one stays.
template <typename Key, typename Value>
class OneEntryMemo {
  public:
    // `matches(const Key&)` tells whether the stored key answers this request; `makeKey()` and
    // `build()` run only on a miss.
    template <typename Matches, typename MakeKey, typename Build>
    std::shared_ptr<const Value> resolve(Matches&& matches, MakeKey&& makeKey, Build&& build) {
        {
            std::lock_guard lock(mutex_);
            if (entry_ && matches(entry_->first)) return entry_->second;
        }
        auto value = std::make_shared<const Value>(build());
        auto key = makeKey();
        std::lock_guard lock(mutex_);
        entry_.emplace(std::move(key), value);
        ++builds_;
        return value;
    }

    // How many results were built so far (a test and benchmark hook).
    std::uint64_t builds() const {
        std::lock_guard lock(mutex_);
        return builds_;
    }

  private:
    mutable std::mutex mutex_;
    std::optional<std::pair<Key, std::shared_ptr<const Value>>> entry_;
    std::uint64_t builds_ = 0;
};

}  // namespace pelmox
