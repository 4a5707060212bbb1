#pragma once

#include <vector>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// A path of straight and cubic pieces in canvas points, built once and then filled or stroked by
// a Canvas. Fills use the non-zero winding rule.
class CanvasPath {
  public:
    enum class Verb { move, line, cubic, close };
    // `to` is the end point; `control1` and `control2` are used by cubic pieces only.
    struct Element {
        Verb verb = Verb::move;
        CanvasPoint to;
        CanvasPoint control1;
        CanvasPoint control2;
        bool operator==(const Element&) const = default;
    };

    void moveTo(CanvasPoint point) { elements_.push_back({Verb::move, point, {}, {}}); }
    void lineTo(CanvasPoint point) { elements_.push_back({Verb::line, point, {}, {}}); }
    void cubicTo(CanvasPoint control1, CanvasPoint control2, CanvasPoint to) {
        elements_.push_back({Verb::cubic, to, control1, control2});
    }
    void close() { elements_.push_back({Verb::close, {}, {}, {}}); }
    void addRect(CanvasRect rect);
    // The elements of `other` after these: its subpaths become subpaths of this path.
    void addPath(const CanvasPath& other) {
        elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    }
    void reserve(std::size_t elements) { elements_.reserve(elements); }

    bool empty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }

    bool operator==(const CanvasPath&) const = default;

  private:
    std::vector<Element> elements_;
};

}  // namespace pelmox
