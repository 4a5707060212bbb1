#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// The charge-limit gauge without Qt: a battery whose inside shows the present charge and across
// which a handle marks the limit (20...100 % in whole percents). Its geometry, texts and the
// rules of dragging, keys and assistive adjustment. Main thread only.

struct ChargeLimitGaugeMetrics {
    static constexpr int minimumLimit = 20;
    static constexpr int maximumLimit = 100;
    static constexpr double bodyHeight = 34;
    static constexpr double bodyCornerRadius = 6;
    static constexpr double trackInset = 3;
    static constexpr double fillCornerRadius = 4;
    static constexpr double grabDistance = 14;
    static constexpr double sliderHeight = 50;
    static constexpr double knobMargin = 16;  // above the body, inside the slider area
    static constexpr double terminalWidth = 6;
    static constexpr double terminalHeight = 17;
    static constexpr double terminalSpacing = 3;
    static constexpr double minimumBodyWidth = 40;
    static constexpr double barWidth = 3;
    static constexpr double barCornerRadius = 1.5;
    static constexpr double knobDiameter = 11;
    static constexpr double activeKnobScale = 1.08;
    static constexpr double glowRadius = 4;
    static constexpr double glowOpacity = 0.45;
    static constexpr double rowSpacing = 10;
};

// A percent value as a position on the track: v / 100 within 0...1 (NaN gives 0).
double chargeLimitGaugeFraction(double percent);
// The width of the charge fill in a track of `trackWidth`: 0 without a percent.
double chargeLimitGaugeFillWidth(std::optional<int> percent, double trackWidth);
// The limit at `x` (the slider area's own coordinates) on a track of `trackWidth`: rounded
// half away from zero, then kept within 20...100.
int chargeLimitGaugeLimitAt(double x, double trackWidth);

// Where the battery's parts lie for a slider area of width `w`, in the area's coordinates (the
// body's top edge at y = knobMargin).
struct ChargeLimitGaugeGeometry {
    double width = ChargeLimitGaugeMetrics::minimumBodyWidth;  // w
    double trackWidth = 1;                                     // t
    double handleX = 0;                                        // the handle's centre

    // The slider area's width for the width `offered` to the whole slider row.
    static double areaWidth(double offered);
    static ChargeLimitGaugeGeometry of(double areaWidth, double limit);

    CanvasRect body() const;
    CanvasRect fill(std::optional<int> currentPercent) const;
    CanvasRect bar() const;
    CanvasRect knob() const;
    // The grab test of a drag that starts at `x`.
    bool grabs(double x) const;
};

// What the gauge says.
namespace ChargeLimitGaugeText {

inline constexpr const char* headerLabel = "CURRENT CHARGE";
inline constexpr const char* headerAccessibleLabel = "Current battery charge";
inline constexpr const char* sliderAccessibleLabel = "Charge limit";
inline constexpr const char* sliderAccessibleHint =
    "Drag the beige handle inside the battery or use the arrow keys to set a limit from 20 to 100 percent.";

// "74%", or the em dash while the charge is unknown.
std::string currentValue(std::optional<int> percent);
// "74 percent", or "Unavailable".
std::string currentAccessibleValue(std::optional<int> percent);
// "Stop at 80%" while ready, else "Limit —".
std::string readout(double limit, bool ready);
// The same, or "No limit set" while ready without one.
std::string readout(double limit, bool ready, bool limitSet);
// "Drag the handle to adjust" while ready, else "Loading limit…".
std::string hint(bool ready);
// The same, "Drag to set a limit" while ready without one, or "Can't change it now" while locked.
std::string hint(bool ready, bool limitSet, bool locked);
// "80 percent" while ready, else "Loading".
std::string sliderAccessibleValue(double limit, bool ready);
// The same, or "No limit set" while ready without one.
std::string sliderAccessibleValue(double limit, bool ready, bool limitSet);
std::string tooltip(bool ready);

}  // namespace ChargeLimitGaugeText

// The limit a gauge edits and how a person moves it. The caller owns the limit (it may set it at
// any time); the gauge writes only whole percents within 20...100 and reports each write through
// `onChange`, a drag that wrote at least once through `onCommit` when it ends, and the span of a
// drag on the handle through `onInteractingChanged`.
class ChargeLimitGaugeControl {
public:
    std::function<void()> onChange;
    std::function<void()> onCommit;
    std::function<void(bool)> onInteractingChanged;

    double limit() const { return limit_; }
    // The caller's value; reports nothing.
    void setCallerLimit(double limit) { limit_ = limit; }
    bool isReady() const { return ready_; }
    void setReady(bool ready) { ready_ = ready; }
    // Locked: shown as it is, but no drag, key or assistive step changes it (the helper cannot
    // take a new limit now).
    bool isLocked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    bool acceptsInput() const { return ready_ && !locked_; }
    bool isInteracting() const { return interacting_; }
    bool isDragging() const { return dragging_; }

    bool isFocused() const { return focused_; }
    void setFocused(bool focused) { focused_ = focused; }
    bool isHovered() const { return hovered_; }
    void setHovered(bool hovered) { hovered_ = hovered; }
    // The handle is highlighted: ready, and focused, dragged or hovered.
    bool isActive() const { return acceptsInput() && (focused_ || dragging_ || hovered_); }

    // One change of a drag that started at `startX` and is now at `x`, on a slider area of
    // `areaWidth`. True when the gauge should take keyboard focus.
    bool dragMoved(double startX, double x, double areaWidth);
    void dragEnded();
    // A key's step when ready: whether it is handled (the step itself is made by `adjust`, later).
    bool handlesKey() const { return acceptsInput(); }
    // The limit moved by `delta` from its rounded value, within 20...100; nothing unless ready.
    void adjust(int delta);
    // Writes `value` and reports it unless not ready or unchanged; whether it changed.
    bool setLimit(double value);

private:
    void setInteracting(bool interacting);

    double limit_ = 80;
    bool ready_ = false;
    bool locked_ = false;
    bool focused_ = false;
    bool hovered_ = false;
    bool dragging_ = false;
    bool dragChanged_ = false;
    bool interacting_ = false;
};

}  // namespace pelmox
