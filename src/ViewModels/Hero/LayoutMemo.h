#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Models/Devices/ConnectionType.h"
#include "Models/Devices/MacModel.h"
#include "Models/Devices/USBDevice.h"
#include "Models/Devices/WirelessDevice.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"

namespace pelmox {

// The hero's memo of its topology key and of its flowchart geometry between body evaluations:
// the view model publishes every poll, and most publishes change nothing the picture is laid
// out from. One per hero, main thread only; nothing clears it.
class LayoutMemo {
  public:
    struct Geometry {
        FlowchartGeometry flowchart;  // computed at the exact width of the computation
        std::string fingerprint;
    };

    // The topology key (heroTopologyKey), recomputed only when the model's name or a device
    // list differs, element by element, from the last computation.
    const std::string& memoizedTopologyKey(MacModel model, const std::vector<USBDevice>& usbDevices,
                                   const std::vector<WirelessDevice>& wirelessDevices);
    // How often the key was computed: one more whenever a device or the model changed.
    std::uint64_t keyComputations() const { return keyComputations_; }

    // The geometry computed by `compute` the last time the key, the charger's visibility, the
    // connection type, the charger's port or the width bucket differed; `compute` runs only then.
    template <typename Compute>
    const Geometry& memoizedGeometry(std::string_view key, bool adapterVisible,
                                     std::optional<ConnectionType> connection,
                                     std::optional<std::int64_t> chargingPort, double width, Compute&& compute) {
        const std::int64_t bucket = widthBucket(width);
        const bool same = geometry_ && signature_.key == key && signature_.adapterVisible == adapterVisible &&
                          signature_.connection == connection && signature_.chargingPort == chargingPort &&
                          signature_.bucket == bucket;
        if (same) return *geometry_;
        geometry_ = std::forward<Compute>(compute)();
        signature_ = {std::string(key), adapterVisible, connection, chargingPort, bucket};
        ++geometryComputations_;
        return *geometry_;
    }
    std::uint64_t geometryComputations() const { return geometryComputations_; }
    // The last computed geometry; none before the first.
    const Geometry* lastGeometry() const { return geometry_ ? &*geometry_ : nullptr; }

  private:
    struct GeometrySignature {
        std::string key;
        bool adapterVisible = false;
        std::optional<ConnectionType> connection;
        std::optional<std::int64_t> chargingPort;
        std::int64_t bucket = 0;
    };

    std::vector<USBDevice> usbSnapshot_;
    std::vector<WirelessDevice> wirelessSnapshot_;
    std::string keyModel_;
    std::string key_;
    bool keyValid_ = false;
    std::uint64_t keyComputations_ = 0;

    GeometrySignature signature_;
    std::optional<Geometry> geometry_;  // none: never computed, so no signature matches
    std::uint64_t geometryComputations_ = 0;
};

}  // namespace pelmox
