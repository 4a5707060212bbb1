/*
 * Runs one evaluation of the hero as a chain in which each step needs the one before: topology
 * key, device rows, power flags, geometry, then the sideways shift and the charger's fade. The
 * memo decides whether the key and the geometry are computed again, and the layout fingerprint
 * decides whether a shift is reported. The accessors hand out what the last evaluation left
 * behind, so the rows and the geometry stay empty until evaluate has run.
 */
#include "ViewModels/Hero/HeroModel.h"

#include <utility>

#include "Models/Devices/TopologyBuilder.h"

namespace pelmox {

HeroModel::HeroModel(HeroConstants constants, std::function<BatteryByName()> bluetoothBatteries)
    : constants_(constants), bluetoothBatteries_(std::move(bluetoothBatteries)) {}

HeroEvaluation HeroModel::evaluate(const HeroInputs& inputs) {
    const DisplayState& ds = inputs.display;
    const std::string& key = layoutMemo_.memoizedTopologyKey(inputs.macModel, ds.usbDevices, ds.wirelessDevices);
    // Any change of a device snapshot rebuilds the rows, also one the key does not spell out
    // (a wireless device's name): what a device shows always follows it.
    if (layoutMemo_.keyComputations() != rowsBuiltAtKey_) {
        rebuildTopologyCache(inputs);
        cachedTopologyKey_ = key;
        rowsBuiltAtKey_ = layoutMemo_.keyComputations();
    }

    HeroEvaluation result;
    const bool connected = adapterShouldBeVisible(inputs.state, ds.phase);
    // The flags are derived from the cached rows, so this has to follow the rebuild above; stale
    // rows could put the charger beside the Mac when it feeds through a display.
    result.power = heroPowerFlags(connected, cachedRows_, ds.connectionType, chargingPortOf(ds));
    const LayoutMemo::Geometry& geometry = refreshGeometry(inputs, result.power);
    rowEstimate_ = geometry.flowchart.rowEstimate;
    result.overflows = geometry.flowchart.overflows;
    result.shift = followFingerprint(geometry, inputs.reduceMotion);

    // followFingerprint has to see appeared_ still false on the first evaluation, or the first
    // shift could be animated instead of set at once.
    if (!appeared_) {
        adapter_.appear(connected);
        appeared_ = true;
    } else {
        result.adapterFadeStarted = adapter_.follow(connected, inputs.now);
    }
    return result;
}

const FlowchartGeometry& HeroModel::geometry() const {
    static const FlowchartGeometry none;
    const LayoutMemo::Geometry* last = layoutMemo_.lastGeometry();
    return last ? last->flowchart : none;
}

HeroModel::Counters HeroModel::counters() const {
    return {layoutMemo_.keyComputations(), rowRebuilds_, layoutMemo_.geometryComputations(), shiftChanges_};
}

void HeroModel::rebuildTopologyCache(const HeroInputs& inputs) {
    const DisplayState& ds = inputs.display;
    const DeviceTopology topology =
        TopologyBuilder::build(ds.usbDevices, inputs.macModel,
                               bluetoothBatteries_ ? bluetoothBatteries_() : BatteryByName{}, ds.wirelessDevices);
    cachedRows_ = flattenTopology(topology);
    cachedWirelessNodes_ = topology.wirelessDevices;
    // Qualified because the member function of the same name would otherwise hide the free one.
    hasDisplayHub_ = pelmox::hasDisplayHub(cachedRows_);
    ++rowRebuilds_;
}

// Of the flags only `connected` goes to the memo: the others follow from it, the rows, the
// connection type and the charging port, which the key and the remaining arguments stand for.
const LayoutMemo::Geometry& HeroModel::refreshGeometry(const HeroInputs& inputs, const HeroPowerFlags& power) {
    return layoutMemo_.memoizedGeometry(
        cachedTopologyKey_, power.connected, inputs.display.connectionType, chargingPortOf(inputs.display),
        inputs.canvasWidth, [&] {
            return LayoutMemo::Geometry{
                computeFlowchart(cachedRows_, portLayout(inputs.macModel), power, inputs.canvasWidth, constants_),
                layoutFingerprint(power, cachedTopologyKey_, inputs.canvasWidth)};
        });
}

std::optional<HeroShift> HeroModel::followFingerprint(const LayoutMemo::Geometry& geometry, bool reduceMotion) {
    if (appeared_ && geometry.fingerprint == lastLayoutFingerprint_) return std::nullopt;
    // A change of the width bucket alone is a resize: the drawing follows the window at once.
    const bool resizeOnly = stripSize(geometry.fingerprint) == stripSize(lastLayoutFingerprint_);
    // Widths 904 and 909 share the bucket 900 and give no new shift; going on to 912 changes only
    // the bucket, to 910, so that shift is not animated.
    const bool animated = appeared_ && !reduceMotion && !resizeOnly;
    lastLayoutFingerprint_ = geometry.fingerprint;
    ++shiftChanges_;
    return HeroShift{geometry.flowchart.targetShift, animated};
}

}  // namespace pelmox
