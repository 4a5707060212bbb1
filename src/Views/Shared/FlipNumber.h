#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointF>

#include "ViewModels/Drawing/SpringMotion.h"
#include "ViewModels/Shared/FlipSlots.h"

class QPainter;

namespace pelmox {

// A short text drawn as a row of character cells that roll like an odometer: when the text
// changes, each changed cell rolls up and out while its new character rolls in from below, each
// position a little later than the one before. Drawn by its owner's paint code at `now`
// (seconds on any steady clock); the owner repaints while isAnimating(now).
class FlipNumber {
  public:
    struct Timing {
        double duration = 0.42;  // the removal lasts 0.7 × duration
        double stagger = 0.028;  // seconds of delay per position
    };

    FlipNumber() = default;
    explicit FlipNumber(Timing timing) : timing_(timing) {}

    // Seeds the cells on the first call, updates them afterwards.
    void setValue(const std::string& value, double now, bool reduceMotion);
    const std::vector<FlipSlot>& slots() const { return slots_; }

    double width(const QFont& font) const;
    // Draws the cells with their left baseline at `baseline`; cells travel `flipDistance`.
    void paint(QPainter& painter, QPointF baseline, const QFont& font, const QColor& color,
               double flipDistance, double now) const;
    bool isAnimating(double now) const;

  private:
    struct Cell {
        FlipSlot slot;
        std::size_t position = 0;
        double start = 0;  // when its transition begins, delay included
        bool entering = true;
        bool animated = false;
    };
    struct Look {
        double rotation = 0, offsetY = 0, opacity = 1, blur = 0;
    };

    Look lookOf(const Cell& cell, double now) const;
    double removalTime() const { return 0.7 * timing_.duration; }

    Timing timing_;
    bool seeded_ = false;
    std::uint64_t nextToken_ = 1;
    std::vector<FlipSlot> slots_;
    std::vector<Cell> cells_;    // present ones
    std::vector<Cell> leaving_;  // ones rolling out
};

}  // namespace pelmox
