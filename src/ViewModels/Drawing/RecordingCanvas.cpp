/*
 * Appends one entry to `operations` for each drawing call, holding its arguments, and answers text
 * measures from plain fields. Nothing is painted or checked, so the list shows just what the
 * drawing code asked for, in order.
 */
#include "ViewModels/Drawing/RecordingCanvas.h"

#include <algorithm>

namespace pelmox {

double RecordingCanvas::textWidth(std::string_view text, const CanvasFont&) const {
    // Code points: every byte but the continuation bytes of a UTF-8 sequence.
    const auto codePoints = std::count_if(text.begin(), text.end(), [](char byte) {
        // Continuation bytes have the form 10xxxxxx. "é" is C3 A9 in UTF-8: A9 masks to 0x80 and
        // is left out, so the text counts as one character, 7 wide by default.
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    });
    return characterWidth * static_cast<double>(codePoints);
}

CanvasFontMetrics RecordingCanvas::fontMetrics(const CanvasFont&) const { return metrics; }

void RecordingCanvas::strokeArc(CanvasPoint center, double radius, double startDeg, double endDeg,
                                bool clockwise, const StrokeStyle& style) {
    operations.emplace_back(Arc{center, radius, startDeg, endDeg, clockwise, style});
}

void RecordingCanvas::strokeLine(CanvasPoint from, CanvasPoint to, const StrokeStyle& style) {
    operations.emplace_back(Line{from, to, style});
}

void RecordingCanvas::strokeRoundedRect(CanvasRect rect, double cornerRadius,
                                        const StrokeStyle& style) {
    operations.emplace_back(RoundedRect{rect, cornerRadius, style});
}

void RecordingCanvas::drawText(std::string_view text, CanvasPoint baselineOrigin,
                               const CanvasFont& font, const Color& color) {
    // The text is copied into a string because the view may point at characters that are gone by
    // the time a test looks.
    operations.emplace_back(Text{std::string(text), baselineOrigin, font, color});
}

void RecordingCanvas::drawImage(std::string_view name, CanvasRect rect) {
    operations.emplace_back(Image{std::string(name), rect});
}

void RecordingCanvas::strokePath(const CanvasPath& path, const StrokeStyle& style) {
    operations.emplace_back(StrokedPath{path, style});
}

void RecordingCanvas::fillPath(const CanvasPath& path, const Color& color, double opacity) {
    operations.emplace_back(FilledPath{path, color, opacity});
}

void RecordingCanvas::fillPathWithGradient(const CanvasPath& path, const CanvasGradient& gradient) {
    operations.emplace_back(GradientFill{path, gradient});
}

void RecordingCanvas::drawSymbol(std::string_view name, CanvasRect rect, const Color& color,
                                 double opacity) {
    operations.emplace_back(Symbol{std::string(name), rect, color, opacity});
}

// The result is a `FilledPath` like that of `fillPath`, so a test can't tell the two calls apart.
// An empty list still records one fill, with an empty path.
void RecordingCanvas::fillPieces(const std::vector<CanvasPath>& pieces, const Color& color, double opacity) {
    CanvasPath whole;
    for (const auto& piece : pieces) whole.addPath(piece);
    operations.emplace_back(FilledPath{std::move(whole), color, opacity});
}

void RecordingCanvas::saveState() { operations.emplace_back(Save{}); }

// Recorded without checking for a matching save, so unbalanced calls stay visible in the list.
void RecordingCanvas::restoreState() { operations.emplace_back(Restore{}); }

void RecordingCanvas::clipToRect(CanvasRect rect) { operations.emplace_back(Clip{rect}); }

void RecordingCanvas::clipToPath(const CanvasPath& path) { operations.emplace_back(PathClip{path}); }

}  // namespace pelmox
