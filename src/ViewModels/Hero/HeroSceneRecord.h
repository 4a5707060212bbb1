#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// What one flowchart frame put where, kept only when a caller asks for it (the layout tests and
// the gallery's checks): the rectangles of the pieces a person reads, every cable's route and
// the lit ports. Each piece names the chain it belongs to: "charger", or the device id of a row.
struct HeroSceneRecord {
    enum class Kind { mac, adapter, monitor, dock, icon, label, pill };

    struct Box {
        Kind kind;
        std::string owner;
        CanvasRect rect;
    };
    // A cable's corners in order from the port it leaves (for the charger: the Mac's charging
    // port, back to the charger).
    struct Wire {
        std::string owner;
        std::vector<CanvasPoint> points;
    };
    // A lit port slot's centre on the Mac's edge or on a monitor's or dock's, and the chain it
    // serves.
    struct Port {
        std::string owner;
        CanvasPoint at;
    };

    std::string owner;  // the chain being drawn: cables are noted under it
    std::vector<Box> boxes;
    std::vector<Wire> wires;
    std::vector<Port> ports;

    void box(Kind kind, std::string owner, CanvasRect rect) { boxes.push_back({kind, std::move(owner), rect}); }
    void port(std::string owner, CanvasPoint at) { ports.push_back({std::move(owner), at}); }
};

// Notes on a record that may be absent (drawing without one keeps nothing).
inline void noteOwner(HeroSceneRecord* record, std::string owner) {
    if (record) record->owner = std::move(owner);
}
inline void noteBox(HeroSceneRecord* record, HeroSceneRecord::Kind kind, std::string owner, CanvasRect rect) {
    if (record) record->box(kind, std::move(owner), rect);
}
inline void notePort(HeroSceneRecord* record, std::string owner, CanvasPoint at) {
    if (record) record->port(std::move(owner), at);
}

// The last cable noted turned round, for a cable drawn towards the port it plugs into.
inline void noteFromItsEnd(HeroSceneRecord* record) {
    if (!record || record->wires.empty()) return;
    auto& points = record->wires.back().points;
    std::reverse(points.begin(), points.end());
}

// The owner of a chain on the Mac's port `portId`.
inline std::string portOwner(long long portId) { return "port:" + std::to_string(portId); }

}  // namespace pelmox
