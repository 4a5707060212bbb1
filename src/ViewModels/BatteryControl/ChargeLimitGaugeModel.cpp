/*
 * Holds the charge-limit gauge's arithmetic, wording and drag handling, apart from any drawing.
 * The geometry turns a limit into a handle position, and chargeLimitGaugeLimitAt turns a pointer
 * position back into a limit with the same inset and track width. During a drag the control
 * rebuilds that geometry from its current limit, stores the new limit and reports each change; the
 * commit waits for the drag's end. Text functions put readiness first, so a limit not yet loaded
 * is not presented as a value.
 */
#include "ViewModels/BatteryControl/ChargeLimitGaugeModel.h"

#include <algorithm>
#include <cmath>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

using Metrics = ChargeLimitGaugeMetrics;

// A limit as the gauge shows it: rounded half away from zero (0 when not a number).
int shownLimit(double limit) {
    return clampedRoundedInteger<int>(limit);
}

// Takes a long long so that callers can pass sums or positions far out of range; after the clamp
// the narrowing to int loses nothing.
int withinLimits(long long value) {
    return static_cast<int>(std::clamp<long long>(value, Metrics::minimumLimit, Metrics::maximumLimit));
}

}  // namespace

double chargeLimitGaugeFraction(double percent) {
    // Tested apart because clamp would hand a NaN straight back. Other values are held to the
    // track: 150 gives 1 and -10 gives 0.
    if (std::isnan(percent)) return 0;
    return std::clamp(percent / 100, 0.0, 1.0);
}

// The fill starts at the inset, so its width is the track's share alone: 50 percent of a 200-point
// track gives 100. An unknown percent draws no fill.
double chargeLimitGaugeFillWidth(std::optional<int> percent, double trackWidth) {
    if (!percent) return 0;
    const double position = Metrics::trackInset + trackWidth * chargeLimitGaugeFraction(*percent);
    return std::max(0.0, position - Metrics::trackInset);
}

int chargeLimitGaugeLimitAt(double x, double trackWidth) {
    // Inverse of the handle position in ChargeLimitGaugeGeometry::of. On a 200-point track, a
    // pointer 150 points past the inset gives 75. The floor of 1 keeps an unmeasured width of 0
    // out of the divisor.
    const double percent = (x - Metrics::trackInset) * 100 / std::max(trackWidth, 1.0);
    return withinLimits(clampedRoundedInteger<long long>(percent, Metrics::minimumLimit));
}

double ChargeLimitGaugeGeometry::areaWidth(double offered) {
    return std::max(offered - Metrics::terminalSpacing - Metrics::terminalWidth, Metrics::minimumBodyWidth);
}

ChargeLimitGaugeGeometry ChargeLimitGaugeGeometry::of(double areaWidth, double limit) {
    ChargeLimitGaugeGeometry geometry;
    geometry.width = areaWidth;
    geometry.trackWidth = std::max(areaWidth - 2 * Metrics::trackInset, 1.0);
    // On a 200-point track a limit of 80 puts the handle's centre 160 points past the inset. A
    // change to the inset here has to be made in chargeLimitGaugeLimitAt too, or the handle would
    // jump away from the pointer.
    geometry.handleX = geometry.trackWidth * chargeLimitGaugeFraction(limit) + Metrics::trackInset;
    return geometry;
}

CanvasRect ChargeLimitGaugeGeometry::body() const {
    return {0, Metrics::knobMargin, width, Metrics::bodyHeight};
}

CanvasRect ChargeLimitGaugeGeometry::fill(std::optional<int> currentPercent) const {
    return {Metrics::trackInset, Metrics::knobMargin + Metrics::trackInset,
            chargeLimitGaugeFillWidth(currentPercent, trackWidth), Metrics::bodyHeight - 2 * Metrics::trackInset};
}

CanvasRect ChargeLimitGaugeGeometry::bar() const {
    // Starts 3 points above the body and is 3 points taller, so its lower end stays level with the
    // body's bottom edge.
    return {handleX - Metrics::barWidth / 2, Metrics::knobMargin - 3, Metrics::barWidth, Metrics::bodyHeight + 3};
}

CanvasRect ChargeLimitGaugeGeometry::knob() const {
    const double radius = Metrics::knobDiameter / 2;
    return {handleX - radius, Metrics::knobMargin - 13, Metrics::knobDiameter, Metrics::knobDiameter};
}

bool ChargeLimitGaugeGeometry::grabs(double x) const {
    // Only the horizontal distance counts, equally on both sides and including the exact edge.
    return std::abs(x - handleX) <= Metrics::grabDistance;
}

namespace ChargeLimitGaugeText {

std::string currentValue(std::optional<int> percent) {
    return percent ? std::to_string(*percent) + "%" : "—";
}

std::string currentAccessibleValue(std::optional<int> percent) {
    return percent ? std::to_string(*percent) + " percent" : "Unavailable";
}

std::string readout(double limit, bool ready) {
    return ready ? "Stop at " + std::to_string(shownLimit(limit)) + "%" : "Limit —";
}

std::string readout(double limit, bool ready, bool limitSet) {
    // The missing limit is named only once ready; before that the loading text wins, since whether
    // a limit is set may not be known yet.
    return ready && !limitSet ? "No limit set" : readout(limit, ready);
}

std::string hint(bool ready) {
    return ready ? "Drag the handle to adjust" : "Loading limit…";
}

std::string hint(bool ready, bool limitSet, bool locked) {
    // The lock is tested before the missing limit, so a locked gauge does not invite a drag even
    // when no limit is set.
    if (ready && locked) return "Can't change it now";
    if (ready && !limitSet) return "Drag to set a limit";
    return hint(ready);
}

std::string sliderAccessibleValue(double limit, bool ready) {
    return ready ? std::to_string(shownLimit(limit)) + " percent" : "Loading";
}

std::string sliderAccessibleValue(double limit, bool ready, bool limitSet) {
    return ready && !limitSet ? "No limit set" : sliderAccessibleValue(limit, ready);
}

std::string tooltip(bool ready) {
    return ready ? "Drag the beige handle to stop charging at 20–100%" : "Waiting for the charge limit";
}

}  // namespace ChargeLimitGaugeText

// Returns whether the drag belongs to the handle, not whether the limit changed. startX is checked
// only on the first accepted move; afterwards the handle has left that spot, and checking again
// would drop the drag midway.
bool ChargeLimitGaugeControl::dragMoved(double startX, double x, double areaWidth) {
    if (!acceptsInput()) return false;
    const auto geometry = ChargeLimitGaugeGeometry::of(areaWidth, limit_);
    if (!dragging_) {
        // A drag that does not start on the handle moves nothing, wherever it goes.
        if (!geometry.grabs(startX)) return false;
        dragging_ = true;
        setInteracting(true);
    }
    // The flag is set but not cleared here, so dragging from 80 to 85 and back to 80 still commits
    // at the end.
    if (setLimit(chargeLimitGaugeLimitAt(x, geometry.trackWidth))) dragChanged_ = true;
    return true;
}

// Commits only if the limit changed during the drag, so a mere press on the handle sends nothing.
// The flags are reset in every case, also when readiness was lost midway, so the next drag has to
// grab the handle afresh.
void ChargeLimitGaugeControl::dragEnded() {
    // The commit comes while the drag still counts as under way, so the caller sends the limit
    // before it lets outside updates back in.
    if (ready_ && dragChanged_ && onCommit) onCommit();
    dragChanged_ = false;
    dragging_ = false;
    setInteracting(false);
}

// Steps from the rounded limit the user sees: at 79.6 a step of 5 gives 85. The result is held
// within the limits, and the sum is widened first so that a huge delta cannot overflow. It reports
// a change but does not commit.
void ChargeLimitGaugeControl::adjust(int delta) {
    if (!acceptsInput()) return;
    (void)setLimit(withinLimits(static_cast<long long>(shownLimit(limit_)) + delta));
}

bool ChargeLimitGaugeControl::setLimit(double value) {
    if (!acceptsInput() || value == limit_) return false;
    // Stored before the callback so that a listener reads the new limit. Setting an equal value
    // returned above without a callback, which keeps small pointer moves within one percent
    // silent.
    limit_ = value;
    if (onChange) onChange();
    return true;
}

void ChargeLimitGaugeControl::setInteracting(bool interacting) {
    // Repeats are ignored, so listeners hear one start and one end for each drag, and ending a
    // drag that never grabbed the handle tells them nothing.
    if (interacting == interacting_) return;
    interacting_ = interacting;
    if (onInteractingChanged) onInteractingChanged(interacting);
}

}  // namespace pelmox
