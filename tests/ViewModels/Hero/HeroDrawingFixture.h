/*
 * Lets a test run the hero's drawing code without a screen and read back what was drawn. The
 * fixture owns the canvas, the text cache, the pulse store and a charging display state, and frame
 * hands them to the drawing code. Static drawing lands on the canvas at once, while moving effects
 * are collected as jobs and appear when they are replayed at a chosen time.
 */
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/Drawing/RecordingCanvas.h"
#include "ViewModels/Hero/HeroCanvasText.h"
#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/PulseJobStore.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// One hero drawing pass onto a recording canvas: every code point 7 points wide, lines 15 high
// (ascent 12, descent 3).
struct HeroDrawingFixture {
    explicit HeroDrawingFixture(Appearance appearance = Appearance::dark, double textScale = 1)
        : canvas(appearance), text(canvas, cache, textScale) {
        display.batteryPercent = "64%";
        display.batteryPercentageRaw = 64;
        display.phase = PowerPhase::charging;
        // Opens the pass, so that drawing code can add jobs straight away.
        pulses.begin();
    }

    HeroFrame frame(MacModel model = MacModel::macBookPro, bool reduceMotion = false) {
        return HeroFrame{text, pulses, display, model, reduceMotion};
    }

    // The pass's effects replayed at `time` onto a fresh canvas.
    RecordingCanvas replayEffects(double time) {
        // The pass has to be closed before its jobs can be replayed, so finish drawing first.
        pulses.commit();
        RecordingCanvas replayed(canvas.appearance());
        pulses.replay(replayed, time, [](const PulseJobStore::Job&, double) {});
        return replayed;
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> found;
        for (const auto& text : canvas.all<RecordingCanvas::Text>()) found.push_back(text.text);
        return found;
    }

    // Members are built in this order, and text is constructed from canvas and cache, so both must
    // stay above it.
    RecordingCanvas canvas;
    HeroTextCache cache;
    HeroCanvasText text;
    PulseJobStore pulses;
    DisplayState display = DisplayState::loading();
};

// The smallest rectangle holding every point of a path.
inline CanvasRect bounds(const CanvasPath& path) {
    // The extremes start inverted so that the first point replaces them. The path needs at least
    // one point, or the size comes out as minus infinity.
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const auto& element : path.elements()) {
        // Closing a path returns to a point that is already counted.
        if (element.verb == CanvasPath::Verb::close) continue;
        minX = std::min(minX, element.to.x);
        minY = std::min(minY, element.to.y);
        maxX = std::max(maxX, element.to.x);
        maxY = std::max(maxY, element.to.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace pelmox
