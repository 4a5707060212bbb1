/*
 * Answers what kind of connection, cable and data speed the charging port has, from registry
 * properties. The three public lookups go through cached(), which runs the uncached work only on a
 * miss. That work visits registry entries with walk(), whose visitor returns true to stop and
 * false to go on. The Thunderbolt version and the Thunderbolt data speed both rest on the fastest
 * live link.
 */
#include "Services/Readers/ConnectionTypeService.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "Models/TextCase.h"

namespace pelmox {
namespace {

constexpr std::string_view usbCPortClass = "AppleHPMInterfaceType10";
constexpr std::string_view magSafePortClass = "AppleHPMInterfaceType11";
constexpr std::string_view thunderboltPortClass = "IOThunderboltPort";

// Visits the readable entries of each class in turn, in registry order, until `visit` returns
// true. Unreadable entries are skipped silently.
bool walk(const Registry& registry, std::initializer_list<std::string_view> classes,
          const std::function<bool(const PropertyDictionary&)>& visit) {
    // The order of the classes is a priority: the entries of the first are exhausted before the
    // second is looked up.
    for (auto className : classes) {
        for (auto entry : registry.matchingServices(className)) {
            auto props = registry.properties(entry);
            if (props && visit(*props)) return true;
        }
    }
    return false;
}

bool isTrue(const PropertyDictionary& props, std::string_view key) {
    // A property that yields no boolean counts as false.
    return boolProperty(props, key).value_or(false);
}

bool isActiveUSBCPort(const PropertyDictionary& port) {
    // An absent description compares unequal to the text, so such a port is not active.
    return stringProperty(port, "PortTypeDescription") == "USB-C" && isTrue(port, "ConnectionActive");
}

bool provisionsCIO(const PropertyDictionary& port) {
    const auto* transports = arrayProperty(port, "TransportsProvisioned");
    if (transports == nullptr) return false;
    return std::any_of(transports->begin(), transports->end(), [](const PropertyValue& value) {
        // Elements that are not strings are passed over; the null test must come before the
        // dereference.
        return value.string() != nullptr && *value.string() == "CIO";
    });
}

struct ThunderboltLink {
    std::int64_t speed = 0;
    std::int64_t width = 0;
};

// The port with the strictly highest link speed among those with a live link; the first wins a tie.
std::optional<ThunderboltLink> fastestThunderboltLink(const Registry& registry) {
    std::optional<ThunderboltLink> best;
    walk(registry, {thunderboltPortClass}, [&](const PropertyDictionary& port) {
        const auto width = integerProperty(port, "Current Link Width");
        const auto speed = integerProperty(port, "Current Link Speed");
        // A missing value, or one below 1, means no live link. Here false only moves on to the
        // next port, as the maximum needs the full walk.
        if (!width || !speed || *width < 1 || *speed < 1) return false;
        // Width takes no part in the choice: ports with speed/width 4/2, 8/1 and 8/2, in that
        // order, give 8/1.
        if (!best || *speed > best->speed) best = ThunderboltLink{*speed, *width};
        return false;
    });
    return best;
}

}  // namespace

ConnectionTypeService::ConnectionTypeService(std::shared_ptr<const Registry> registry,
                                             std::shared_ptr<Clock> clock)
    : registry_(std::move(registry)), clock_(std::move(clock)) {}

// Each cache holds a single entry, so a call with another key replaces it, and calls that
// alternate between two keys miss each time. `compute` runs without the lock.
template <typename Key, typename Value, typename Compute>
Value ConnectionTypeService::cached(std::optional<CacheEntry<Key, Value>>& cache, const Key& key,
                                    Compute compute) {
    // The expiry is counted from this moment, before the work, so a lookup that takes 2 s leaves
    // its result 28 s to live.
    const auto start = clock_->monotonicNow();
    {
        std::lock_guard lock(cacheLock_);
        // The test is on the entry, not on the value in it, so a stored "no value" is a hit as
        // well. At the exact expiry time the entry is stale.
        if (cache && cache->key == key && cache->expiry > start) return cache->value;
    }
    Value value = compute();
    std::lock_guard lock(cacheLock_);
    cache = CacheEntry<Key, Value>{key, value, start + cacheLifetime};
    return value;
}

std::optional<ConnectionType> ConnectionTypeService::detect(
    const std::optional<std::string>& adapterDescription, bool externalConnected) {
    std::pair<bool, std::string> key{externalConnected, adapterDescription.value_or("")};
    return cached(detectCache_, key, [&] {
        // The flag is part of the key, so plugging in is not answered by the "no value" stored
        // while disconnected.
        return externalConnected ? detectUncached(key.second, true) : std::nullopt;
    });
}

std::optional<CableType> ConnectionTypeService::detectCableType(std::optional<bool> externalConnected) {
    return cached(cableCache_, externalConnected.value_or(true),
                  [&] { return detectCableTypeUncached(); });
}

std::optional<std::string> ConnectionTypeService::detectDataSpeed(std::optional<bool> externalConnected) {
    return cached(dataSpeedCache_, externalConnected.value_or(true), [&] {
        auto speed = thunderboltDataSpeed();
        // The USB entries are consulted only if Thunderbolt gives no text: no live link, or a
        // product that overflows.
        return speed ? speed : usbDataSpeed();
    });
}

std::optional<ConnectionType> ConnectionTypeService::detectUncached(const std::string& adapterDescription,
                                                                    bool externalConnected) const {
    if (!externalConnected) return std::nullopt;
    // The order decides when several signs are present: MagSafe beats Thunderbolt, and the
    // adapter's description only chooses between the two USB-C kinds.
    if (isMagSafeActive()) return ConnectionType::magsafe3;
    if (auto thunderbolt = detectThunderboltOnActivePort()) return thunderbolt;
    // The match is on the two letters anywhere, in either case: "USB-C PD Charger" gives usbCPD,
    // and an empty description gives usbC.
    if (asciiLowercased(adapterDescription).find("pd") != std::string::npos) return ConnectionType::usbCPD;
    return ConnectionType::usbC;
}

bool ConnectionTypeService::isMagSafeActive() const {
    return walk(*registry_, {magSafePortClass}, [](const PropertyDictionary& port) {
        const auto description = stringProperty(port, "PortTypeDescription");
        if (!description || description->find("MagSafe") == std::string::npos) return false;
        if (isTrue(port, "ConnectionActive")) return true;
        // A port not marked active still counts when its plug orientation is 1 or more; a missing
        // orientation reads as 0.
        return integerProperty(port, "PlugOrientation").value_or(0) >= 1;
    });
}

std::optional<ConnectionType> ConnectionTypeService::detectThunderboltOnActivePort() const {
    // Both conditions must hold for the same port. Both classes are walked because the test goes
    // by the port's description, not by its class.
    const bool found = walk(*registry_, {usbCPortClass, magSafePortClass}, [](const PropertyDictionary& port) {
        return isActiveUSBCPort(port) && provisionsCIO(port);
    });
    if (!found) return std::nullopt;
    // With an active port but no live link, or a link speed that is not recognised, the answer
    // falls back to Thunderbolt 3.
    return thunderboltVersionFromLinkSpeed().value_or(ConnectionType::thunderbolt3);
}

// A link speed of 4 is reported as Thunderbolt 3, not 4; 5 to 7 are not recognised.
std::optional<ConnectionType> ConnectionTypeService::thunderboltVersionFromLinkSpeed() const {
    const auto link = fastestThunderboltLink(*registry_);
    if (!link) return std::nullopt;
    if (link->speed >= 8) return ConnectionType::thunderbolt5;
    if (link->speed >= 1 && link->speed <= 4) return ConnectionType::thunderbolt3;
    return std::nullopt;
}

std::optional<CableType> ConnectionTypeService::detectCableTypeUncached() const {
    if (isMagSafeActive()) return CableType::magsafe;
    std::optional<CableType> cable;
    walk(*registry_, {usbCPortClass, magSafePortClass}, [&](const PropertyDictionary& port) {
        // Inactive ports are passed over; the first active USB-C port settles the cable and ends
        // the walk.
        if (!isActiveUSBCPort(port)) return false;
        // Optical is tested first, so a cable flagged both optical and active is reported as
        // optical.
        if (isTrue(port, "OpticalCable")) {
            cable = CableType::optical;
        } else {
            cable = isTrue(port, "ActiveCable") ? CableType::active : CableType::passive;
        }
        return true;
    });
    return cable;
}

std::optional<std::string> ConnectionTypeService::thunderboltDataSpeed() const {
    const auto link = fastestThunderboltLink(*registry_);
    if (!link) return std::nullopt;
    // The total is the rate per lane times the width: speed 8 with width 2 gives 80 Gbps, speed 4
    // with width 2 gives 40, and speed 2 with width 1 gives 10.
    const std::int64_t perLaneGbps = link->speed >= 8 ? 40 : (link->speed == 4 ? 20 : 10);
    std::int64_t gbps = 0;
    // A nonsensical width must not overflow the product.
    if (__builtin_mul_overflow(perLaneGbps, link->width, &gbps)) return std::nullopt;
    return std::to_string(gbps) + " Gbps";
}

std::optional<std::string> ConnectionTypeService::usbDataSpeed() const {
    std::optional<std::string> text;
    walk(*registry_, {"AppleUSBXHCI", "AppleUSBXHCIARM", "IOUSBHostDevice"},
         [&](const PropertyDictionary& service) {
             // A missing speed becomes -1, which reaches the default case and continues the walk.
             // The first entry with a speed from 2 to 5 decides, even if a later one is faster.
             switch (integerProperty(service, "Device Speed").value_or(-1)) {
                 case 2: text = "480 Mbps (USB 2.0)"; return true;
                 case 3: text = "5 Gbps (USB 3.0)"; return true;
                 case 4: text = "10 Gbps (USB 3.1)"; return true;
                 case 5: text = "20 Gbps (USB 3.2)"; return true;
                 default: return false;
             }
         });
    return text;
}

}  // namespace pelmox
