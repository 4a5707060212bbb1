#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/Devices/BluetoothDevice.h"
#include "Models/Devices/MacModel.h"
#include "Models/Power/PowerState.h"
#include "ViewModels/Hero/HeroAnimation.h"
#include "ViewModels/Hero/HeroConstants.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"
#include "ViewModels/Hero/HeroRow.h"
#include "ViewModels/Hero/LayoutMemo.h"
#include "ViewModels/Hero/PulseJobStore.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// What one evaluation of the hero reads.
struct HeroInputs {
    const DisplayState& display;
    const std::optional<PowerState>& state;  // the view model's last reading
    MacModel macModel;                       // the sandbox's while it is on, else the detected one
    double canvasWidth = 0;                  // of the picture's column, points
    double now = 0;                          // seconds since the reference date
    bool reduceMotion = false;
};

// A new sideways shift of the drawing, to be animated with a spring or set at once.
struct HeroShift {
    double target = 0;
    bool animated = false;

    bool operator==(const HeroShift&) const = default;
};

struct HeroEvaluation {
    HeroPowerFlags power;
    bool overflows = false;  // the picture is drawn as a device list
    std::optional<HeroShift> shift;  // present when the layout moved, or on the first evaluation
    bool adapterFadeStarted = false;
};

// The state of the dashboard hero that lives between evaluations of its body: the device rows,
// the memo of the topology key and of the layout geometry, the layout fingerprint of the last
// shift, the charger's fade and the pulse recorder. Every evaluation reads the same kind of
// inputs; one whose devices, Mac model, charger and width bucket are unchanged recomputes
// nothing. The caches are never sources of truth. Main thread only.
class HeroModel {
  public:
    // `bluetoothBatteries` gives the accessories' battery levels by name; it is asked only when
    // the rows are rebuilt. Empty: no levels.
    explicit HeroModel(HeroConstants constants = {}, std::function<BatteryByName()> bluetoothBatteries = {});

    // One evaluation of the body: refreshes the rows when a device or the model changed, the
    // geometry when its signature changed, and the shift when the layout fingerprint changed
    // (at once on the first evaluation, under reduce motion and for a change of width alone).
    HeroEvaluation evaluate(const HeroInputs& inputs);

    const HeroConstants& constants() const { return constants_; }
    const HeroRows& rows() const { return cachedRows_; }
    const std::vector<DeviceNode>& wirelessNodes() const { return cachedWirelessNodes_; }
    const std::string& topologyKey() const { return cachedTopologyKey_; }
    const std::string& fingerprint() const { return lastLayoutFingerprint_; }
    // Of the last evaluation; empty before the first.
    const FlowchartGeometry& geometry() const;
    bool hasDisplayHub() const { return hasDisplayHub_; }
    PerSideRows rowEstimate() const { return rowEstimate_; }
    const AdapterTransition& adapterTransition() const { return adapter_; }
    PulseJobStore& pulseJobs() { return pulseJobs_; }

    // How often each cache was recomputed, for tests and benchmarks.
    struct Counters {
        std::uint64_t keyComputations = 0;
        std::uint64_t rowRebuilds = 0;
        std::uint64_t geometryComputations = 0;
        std::uint64_t shiftChanges = 0;

        bool operator==(const Counters&) const = default;
    };
    Counters counters() const;

  private:
    void rebuildTopologyCache(const HeroInputs& inputs);
    const LayoutMemo::Geometry& refreshGeometry(const HeroInputs& inputs, const HeroPowerFlags& power);
    std::optional<HeroShift> followFingerprint(const LayoutMemo::Geometry& geometry, bool reduceMotion);

    HeroConstants constants_;
    std::function<BatteryByName()> bluetoothBatteries_;
    LayoutMemo layoutMemo_;
    HeroRows cachedRows_;
    std::vector<DeviceNode> cachedWirelessNodes_;
    std::string cachedTopologyKey_;
    std::uint64_t rowsBuiltAtKey_ = 0;  // the memo's key computation the rows were built from
    bool hasDisplayHub_ = false;
    PerSideRows rowEstimate_;
    std::string lastLayoutFingerprint_;
    bool appeared_ = false;
    AdapterTransition adapter_;
    PulseJobStore pulseJobs_;
    std::uint64_t rowRebuilds_ = 0;
    std::uint64_t shiftChanges_ = 0;
};

}  // namespace pelmox
