/*
 * Builds gallery entries for two drawn widgets: a radial gauge at chosen wattages and a strip of
 * pulses frozen mid-flow. Each row of a local table becomes an entry whose factory makes the gauge
 * only when called. Nothing here moves with the clock: the gauges read a constant time and the
 * strip computes its times from fixed phases, so repeated pictures can be compared.
 */
#include "DrawingWidgetFixtures.h"

#include <QPainter>
#include <QWidget>

#include "Utilities/ThemeColors.h"
#include "Views/Drawing/FlowingPulsePainter.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/RadialGaugeView.h"

namespace pelmox::gallery {
namespace {

struct GaugeFixture {
    const char* name;
    const char* description;
    double watts;
    std::optional<std::int64_t> adapterWatts;
    bool centered;
};

// The band within half a watt of zero counts as neither charging nor draining: 12.4 gives green,
// -12.5 orange and 0 the secondary colour. Both limits are inclusive, so exactly 0.5 is green.
const Color& gaugeColor(double watts) {
    if (watts >= 0.5) return ThemeColors::green();
    if (watts <= -0.5) return ThemeColors::orange();
    return SystemColors::secondary();
}

GalleryEntry gaugeEntry(const GaugeFixture& f) {
    // Captures the fixture by value, since the table it comes from is a local array that is gone
    // once the entries are returned. Its char pointers refer to string literals and stay valid.
    return {f.name, f.description, 2, [f](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
                auto gauge = std::make_unique<RadialGaugeView>(
                    f.watts, gaugeColor(f.watts), ColorBlindMode::off, f.adapterWatts, f.centered);
                gauge->setTimeSource([] { return 0.0; });
                gauge->setFixedSize(f.centered ? 260 : 360, 130);
                return gauge;
            }};
}

// Three copies of one bent wire, the pulse at a different phase on each.
class PulseStrip final : public QWidget {
  public:
    static constexpr double phases[] = {0.1, 0.35, 0.69};

    PulseStrip() { setFixedSize(340, 3 * 56); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(*this);
        const FlowingPulseStyle style = FlowingPulseStyle::standard();
        for (int row = 0; row < 3; ++row) {
            // Rows start at 20, 76 and 132, and the wire drops 24 below that, so the last one ends
            // at 156, inside the widget's height of 168.
            const double y = 20 + row * 56.0;
            const std::vector<PulseSegment> wire{{{60, y}, {210, y}}, {{210, y}, {240, y + 24}},
                                                 {{240, y + 24}, {320, y + 24}}};
            QPen track(resolvedColor(SystemColors::label(), appearance, 0.15), style.lineWidth,
                       Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(track);
            for (const auto& s : wire) painter.drawLine(QPointF(s.from.x, s.from.y), QPointF(s.to.x, s.to.y));
            // A phase is a fraction of one cycle; multiplied by cycleTime it becomes the time to
            // draw, so 0.35 stays 35% through the cycle if the style's cycle length changes.
            strokeFlowingPulse(painter, wire, ThemeColors::teal(), appearance,
                               phases[row] * style.cycleTime, false, false, style);
            painter.setPen(resolvedColor(SystemColors::secondaryLabel(), appearance));
            painter.drawText(QPointF(8, y + 5), QString::number(phases[row], 'f', 2));
        }
    }
};

}  // namespace

std::vector<GalleryEntry> drawingWidgetEntries() {
    const GaugeFixture gauges[] = {
        {"gauge-draining-300", "Gauge at -300 W: needle flat left, readout 300", -300, 96, true},
        {"gauge-draining-12.5", "Gauge at -12.5 W: rounds to 13, draining", -12.5, 96, true},
        {"gauge-hold", "Gauge at 0 W: hold", 0, 96, true},
        {"gauge-charging-12.4", "Gauge at 12.4 W: +12, charging", 12.4, 96, true},
        {"gauge-charging-140", "Gauge at 140 W: needle flat right, readout 140", 140, 96, true},
        {"gauge-adapter-30", "Leading gauge, 30 W charger marked at 300 degrees", 24, 30, false},
        {"gauge-adapter-96", "Leading gauge, 96 W charger marked at the right end", 61, 96, false},
    };
    std::vector<GalleryEntry> entries;
    for (const auto& gauge : gauges) entries.push_back(gaugeEntry(gauge));
    entries.push_back({"flowing-pulse", "A pulse on a bent wire at phases 0.1, 0.35 and 0.69", 2,
                       [](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
                           return std::make_unique<PulseStrip>();
                       }});
    return entries;
}

}  // namespace pelmox::gallery
