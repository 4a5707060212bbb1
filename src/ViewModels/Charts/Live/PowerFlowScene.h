#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ViewModels/Charts/Live/PowerFlowDiagram.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Drawing/FlowingPulse.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

// One frame of the live power-flow diagram on a canvas of a given size at time t: the Adapter,
// System and Battery boxes in a row with their titles and values, the two links with their
// labels, and where power flows, a pulse travelling from the source box to the destination.
// The elements are listed in painting order; a painter draws them as they come.
//
// Layout, with s = sizeScale and a canvas W × H: boxes 28 s high centred on yc = 0.42 H, the
// Adapter and Battery boxes 56 s wide, the System box 64 s, the Adapter box from x = 12 and the
// Battery box ending at W − 12, the free width g = (W − 24 − 176 s) / 2 between neighbours.
// A Mac without a battery has neither the Battery box nor its link: the System box then ends at
// W − 12, g = W − 24 − 120 s from the Adapter box.
// Nothing is clamped: a canvas narrower than 24 + 176 s makes the boxes overlap.
struct PowerFlowScene {
    // A rounded box: its glow (absent while motion is reduced or when muted), fill and outline.
    struct Glow {
        CanvasRect rect;
        double cornerRadius = 9;
        Color color;
        double opacity = 0;
        bool operator==(const Glow&) const = default;
    };
    struct Box {
        CanvasRect rect;
        double cornerRadius = 6;
        std::optional<Glow> glow;
        Color fillColor;
        double fillOpacity = 0;
        StrokeStyle outline;
        bool breathes = false;  // the outline's opacity follows the time
        bool operator==(const Box&) const = default;
    };
    // Text centred on a point, `size` before the text multiplier, its colour's opacity included.
    struct Text {
        std::string text;
        CanvasPoint center;
        double size = 0;
        FontWeight weight = FontWeight::regular;
        Color color;
        bool operator==(const Text&) const = default;
    };
    struct Line {
        CanvasPoint from;
        CanvasPoint to;
        StrokeStyle style;
        bool operator==(const Line&) const = default;
    };
    // A flowing pulse along one segment, in FlowingPulseStyle::standard().
    struct Pulse {
        PulseSegment segment;
        Color color;
        bool reversed = false;  // travelling from the segment's right end to its left
    };
    using Element = std::variant<Box, Text, Line, Pulse>;

    // The frame for `diagram` on a canvas of `size` points at `time` seconds (the breathing and
    // the pulses); with `reduceMotion` nothing glows, breathes or travels.
    static PowerFlowScene make(const PowerFlowDiagram& diagram, CanvasSize size, double time,
                               bool reduceMotion);
    // The same frame at another time: only the glows' and the breathing outlines' opacity change
    // (pulses take the time when they are painted).
    void setTime(double time);

    CanvasRect adapterBox;
    CanvasRect systemBox;
    std::optional<CanvasRect> batteryBox;  // none on a Mac without a battery
    double centerY = 0;
    std::vector<Element> elements;

    // The elements of one kind, in painting order.
    template <typename T>
    std::vector<T> all() const {
        std::vector<T> found;
        for (const auto& element : elements) {
            if (const auto* match = std::get_if<T>(&element)) found.push_back(*match);
        }
        return found;
    }
};

}  // namespace pelmox
