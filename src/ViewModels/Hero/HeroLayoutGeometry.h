#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Models/Devices/ConnectionType.h"
#include "Models/Devices/PortLayout.h"
#include "Models/Power/PowerPhase.h"
#include "Models/Power/PowerState.h"
#include "ViewModels/PowerViewModel/DisplayState.h"
#include "ViewModels/Hero/FlowchartExtent.h"
#include "ViewModels/Hero/HeroConstants.h"
#include "ViewModels/Hero/HeroPlacements.h"
#include "ViewModels/Hero/HeroRow.h"
#include "ViewModels/Hero/PortAssignment.h"

namespace pelmox {

// The numbers the hero needs before it draws its flowchart: the sides of the ports and docks,
// the rows each side needs, the cable length, whether the flowchart fits the canvas at all (if
// not the hero draws a list), and the sideways shift that centres the drawing. Pure functions of
// the rows, the Mac's port layout, the power state and the canvas width.

// Power comes in: the reading names an input (measured input, adapter watts delivered or rated)
// and the battery is not draining. False without a reading. This is also whether the charger
// is drawn.
bool adapterShouldBeVisible(const std::optional<PowerState>& state, PowerPhase phase);

struct HeroPowerFlags {
    bool connected = false;
    bool hub = false;              // a display that feeds devices is among the rows
    bool powerViaDisplay = false;  // power comes in through that display's cable
    bool chargerOnUSBC = false;    // the charger plugs into a USB-C port, not a MagSafe one

    // The charger is drawn beside the Mac.
    bool adapter() const { return connected && !powerViaDisplay; }
    ChargerPlug plug() const { return {adapter(), adapter() && chargerOnUSBC}; }

    bool operator==(const HeroPowerFlags&) const = default;
};

// Power comes through a display hub on every USB-C or Thunderbolt connection; MagSafe, an
// unknown connection and none mean the charger.
HeroPowerFlags heroPowerFlags(bool connected, bool hub, std::optional<ConnectionType> connection);

// The same, knowing the rows and the Mac port the charger is on (`chargingPort`, numbered as the
// rows' ports, when the Mac names it): then power comes through a display only when a display
// that feeds devices sits on that port; any other charger is drawn beside the Mac, on a USB-C
// port unless the connection is MagSafe.
HeroPowerFlags heroPowerFlags(bool connected, const HeroRows& rows, std::optional<ConnectionType> connection,
                              std::optional<std::int64_t> chargingPort);

// The port the charger is on, as the display state's adapter details name it.
std::optional<std::int64_t> chargingPortOf(const DisplayState& display);

// The flowchart's sizes for a canvas width: t1 runs from 0 at 1032 points to 1 at 822, t2 from
// 0 at 822 to 1 at 776 (with the standard constants); a width that is not a number counts as
// the narrowest.
struct FlowchartScale {
    double t1 = 0;
    double t2 = 0;
    double adW = 72;
    double macW = 210;
    double monitorW = 180;
    double nameBudget = 250;
    double gap = 140;

    bool operator==(const FlowchartScale&) const = default;
};

FlowchartScale flowchartScale(double width, const HeroConstants& constants);

struct PerSideRows {
    std::int64_t left = 0;
    std::int64_t right = 0;
    double displayHeight = 0;  // the least flowchart height that keeps the devices around a display whole

    bool operator==(const PerSideRows&) const = default;
};

// Rows of devices each side of the Mac needs: the devices on each side's ports, and on the
// right at least what the displays reserve (a known display at least its downstream ports,
// any other at least one). With the charger left of the Mac (`chargerLeft`) the left devices
// stand above or below it, never on its line, so they need twice the rows. A display whose
// devices sit in rows above and below it needs its monitor's height and room for a row of
// icons and labels on either side.
PerSideRows perSideRowEstimate(const HeroRows& rows, const PortSideMap& portSides, bool chargerLeft = false,
                               const HeroConstants& constants = {});

// One length for every flexible cable: the width left after the fixed pieces, shared among the
// cables, between the constants' minimum and maximum; the maximum with no flexible cable.
double effectiveCableLength(const FlowchartRowFacts& facts, double width, const HeroPowerFlags& power,
                            const HeroConstants& constants);

// Everything the flowchart's sizing derives for one canvas width.
struct FlowchartGeometry {
    PortSideMap portSides;  // the side each port's chain is drawn on
    FlowchartRowFacts facts;
    FlowchartScale scale;
    double cableLength = 0;
    double extent = 0;       // measured with display children beside their display
    bool overflows = false;  // the hero draws the device list instead: too wide, or a dock beside a display
    double targetShift = 0;  // sideways shift of the whole drawing
    PerSideRows rowEstimate;
};

FlowchartGeometry computeFlowchart(const HeroRows& rows, const PortLayout& layout,
                                   const HeroPowerFlags& power, double width,
                                   const HeroConstants& constants);

// The width less 24 is narrower than the flowchart; never for no rows.
bool flowchartOverflows(const HeroRows& rows, const PortLayout& layout, const HeroPowerFlags& power,
                        double width, const HeroConstants& constants);
double computeTargetShift(const HeroRows& rows, const PortLayout& layout, const HeroPowerFlags& power,
                          double width, const HeroConstants& constants);

// The integer part of width ÷ 10, times 10; 0 for a width that is not finite or too large to
// count in 64 bits.
std::int64_t widthBucket(double width);

// Changes whenever the drawing's layout can: "connected|hub|viaDisplay|topoKey|bucket", flags
// as "true" or "false". The width bucket is always last.
std::string layoutFingerprint(const HeroPowerFlags& power, std::string_view topologyKey, double width);

// The fingerprint without its width bucket: `fingerprint` up to its last "|", or whole.
std::string_view stripSize(std::string_view fingerprint);

}  // namespace pelmox
