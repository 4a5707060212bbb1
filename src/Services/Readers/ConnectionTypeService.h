#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Models/Devices/ConnectionType.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Hardware/Registry.h"

namespace pelmox {

// Finds the kind of charger connection, the charging cable and the charging port's data speed
// in the registry's port, Thunderbolt and USB entries. Each answer is kept for 30 s per key, so
// a poll every two seconds does not walk the registry every time; an absent answer is cached
// like any other. Thread-safe: one lock guards the caches and is never held during a walk (two
// callers that miss together both walk; the later store wins). Never fails; nothing is logged.
class ConnectionTypeService {
public:
    static constexpr auto cacheLifetime = std::chrono::seconds(30);

    ConnectionTypeService(std::shared_ptr<const Registry> registry, std::shared_ptr<Clock> clock);

    // The connection kind; no value when not externally connected. Keyed by both arguments,
    // an absent description counting as "".
    std::optional<ConnectionType> detect(const std::optional<std::string>& adapterDescription,
                                         bool externalConnected);
    // The cable kind. The flag (absent counts as true) only keys the cache.
    std::optional<CableType> detectCableType(std::optional<bool> externalConnected = std::nullopt);
    // The data-speed text of the charging port, such as "40 Gbps"; flag as for the cable.
    std::optional<std::string> detectDataSpeed(std::optional<bool> externalConnected = std::nullopt);

private:
    template <typename Key, typename Value>
    struct CacheEntry {
        Key key;
        Value value;
        MonotonicTime expiry;
    };

    template <typename Key, typename Value, typename Compute>
    Value cached(std::optional<CacheEntry<Key, Value>>& cache, const Key& key, Compute compute);

    std::optional<ConnectionType> detectUncached(const std::string& adapterDescription,
                                                 bool externalConnected) const;
    bool isMagSafeActive() const;
    std::optional<ConnectionType> detectThunderboltOnActivePort() const;
    std::optional<ConnectionType> thunderboltVersionFromLinkSpeed() const;
    std::optional<CableType> detectCableTypeUncached() const;
    std::optional<std::string> thunderboltDataSpeed() const;
    std::optional<std::string> usbDataSpeed() const;

    std::shared_ptr<const Registry> registry_;
    std::shared_ptr<Clock> clock_;

    std::mutex cacheLock_;
    std::optional<CacheEntry<std::pair<bool, std::string>, std::optional<ConnectionType>>> detectCache_;
    std::optional<CacheEntry<bool, std::optional<CableType>>> cableCache_;
    std::optional<CacheEntry<bool, std::optional<std::string>>> dataSpeedCache_;
};

}  // namespace pelmox
