/*
 * Checks the canvas that reduces a sequence of drawing calls to one 64-bit digest, so that two
 * drawings can be compared without keeping either. Draw functions run against a fresh digest
 * canvas and the tests compare the numbers that come out. They pin down what must change the
 * digest (shape, ink, style, text, clip) and what must not (a colour's name, moves within a place
 * step, opacities within one 8-bit level). One test also uses the canvas as a tee that forwards
 * its calls to a recording canvas.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/Drawing/DigestCanvas.h"
#include "ViewModels/Drawing/RecordingCanvas.h"

namespace pelmox {
namespace {

const Color plainInk = Color::fixed("ink", RGBAColor{0, 0, 0, 1});
// Another name, the same look: a colour counts by how it looks.
const Color lookalikeInk = Color::fixed("other name", RGBAColor{0, 0, 0, 1});
const Color redInk = Color::fixed("red", RGBAColor{1, 0, 0, 1});

// Digests one drawing on a new canvas, so nothing carries over from an earlier call. Inks count
// exactly and no place step is set, which makes this the strict baseline that the coarser modes
// are compared with.
std::uint64_t digestOf(const std::function<void(Canvas&)>& draw) {
    RecordingCanvas measure;
    DigestCanvas canvas(measure, Appearance::light);
    draw(canvas);
    return canvas.digest();
}

// Drawings that differ in any one thing they draw have different digests; the same drawing
// twice, or in a colour of another name that looks the same, has the same.
TEST(DigestCanvasTest, AnyDifferenceInWhatIsDrawnChangesTheDigest) {
    // The plain fill has to stay first: the lookalike colour at the end of the test is compared
    // with the front entry.
    const std::vector<std::pair<std::string, std::function<void(Canvas&)>>> drawings{
        {"fill", [](Canvas& c) { c.fillPath(rectPath({0, 0, 10, 10}), plainInk, 1); }},
        {"fill moved", [](Canvas& c) { c.fillPath(rectPath({0, 0.5, 10, 10}), plainInk, 1); }},
        {"fill fainter", [](Canvas& c) { c.fillPath(rectPath({0, 0, 10, 10}), plainInk, 0.99); }},
        {"fill redInk", [](Canvas& c) { c.fillPath(rectPath({0, 0, 10, 10}), redInk, 1); }},
        {"stroke", [](Canvas& c) { c.strokePath(rectPath({0, 0, 10, 10}), {.color = plainInk}); }},
        {"stroke wider", [](Canvas& c) { c.strokePath(rectPath({0, 0, 10, 10}), {.color = plainInk, .width = 2}); }},
        {"stroke dashed",
         [](Canvas& c) { c.strokePath(rectPath({0, 0, 10, 10}), {.color = plainInk, .dash = Dash{2, 2}}); }},
        {"text", [](Canvas& c) { c.drawText("62W", {1, 2}, {}, plainInk); }},
        {"text other", [](Canvas& c) { c.drawText("63W", {1, 2}, {}, plainInk); }},
        {"text bold", [](Canvas& c) { c.drawText("62W", {1, 2}, {.bold = true}, plainInk); }},
        {"two texts", [](Canvas& c) { c.drawText("6", {1, 2}, {}, plainInk); c.drawText("2W", {1, 2}, {}, plainInk); }},
        {"symbol", [](Canvas& c) { c.drawSymbol("bolt", {0, 0, 8, 8}, plainInk, 1); }},
        {"clipped fill",
         [](Canvas& c) {
             // The fill call is the same as in the "fill" entry; the saved state and the clip
             // around it are what must set the digest apart.
             c.saveState();
             c.clipToRect({0, 0, 5, 5});
             c.fillPath(rectPath({0, 0, 10, 10}), plainInk, 1);
             c.restoreState();
         }},
        {"reusable", [](Canvas& c) { c.drawReusable("grid", {10, 10}, [](Canvas&) {}); }},
        {"reusable elsewhere", [](Canvas& c) { c.drawReusableAt("grid", {5, 0, 10, 10}, [](Canvas&) {}); }},
    };
    // Collects the digests so far. An insert that fails means this drawing collided with an
    // earlier one, so each entry is checked against all those before it, not just its neighbour.
    std::set<std::uint64_t> seen;
    for (const auto& [name, draw] : drawings) {
        EXPECT_TRUE(seen.insert(digestOf(draw)).second) << name << " drew like an earlier one";
        EXPECT_EQ(digestOf(draw), digestOf(draw)) << name;
    }
    // Same shape and opacity as the first entry, in an ink with another name but equal components:
    // the digest must be equal.
    EXPECT_EQ(digestOf([](Canvas& c) { c.fillPath(rectPath({0, 0, 10, 10}), lookalikeInk, 1); }),
              digestOf(drawings.front().second));
}

// Passing calls on, it draws exactly what it digests and measures with the canvas it draws on.
TEST(DigestCanvasTest, PassesEveryCallOnAndDigestsAsAlone) {
    // Mixes a plain fill, a clipped text and a reusable drawing, so that state calls and nested
    // drawing are forwarded and digested too.
    const auto draw = [](Canvas& c) {
        c.fillPath(rectPath({0, 0, 10, 10}), plainInk, 1);
        c.saveState();
        c.clipToPath(rectPath({0, 0, 4, 4}));
        c.drawText("62W", {1, 2}, {}, plainInk);
        c.restoreState();
        c.drawReusable("grid", {10, 10}, [](Canvas& inner) { inner.strokeLine({0, 0}, {1, 1}, {.color = plainInk}); });
    };
    RecordingCanvas recording;
    // Nine per character makes the width of "abc" 27, which shows that the tee takes its text
    // measure from the canvas behind it.
    recording.characterWidth = 9;
    DigestCanvas tee(recording);
    EXPECT_EQ(tee.textWidth("abc", {}), 27);
    draw(tee);
    // Fill, save, clip, text and restore make five operations; the reusable drawing adds the
    // sixth.
    EXPECT_EQ(recording.operations.size(), 6u) << "the reusable drawing is drawn by the canvas it lands on";
    EXPECT_EQ(tee.digest(), digestOf(draw));
}

// Counted as 8-bit inks, opacities that lay the same pixel colour digest alike, and a step
// apart they differ: a fill, a stroke and a gradient stop alike.
// With a place step, places count by the nearest multiple of it: moves well within a step
// digest as before, a move of a step does not.
TEST(DigestCanvasTest, APlaceStepCountsPlacesByTheStep) {
    // The step is set before the first drawing call, so it holds for every place in the drawing.
    const auto stepped = [](double step, const std::function<void(Canvas&)>& draw) {
        RecordingCanvas measure;
        DigestCanvas canvas(measure, Appearance::light);
        canvas.setPlaceStep(step);
        draw(canvas);
        return canvas.digest();
    };
    const auto fillTo = [](double right) {
        return [right](Canvas& c) { c.fillPath(rectPath({0, 0, right, 10}), plainInk, 1); };
    };
    const auto textAt = [](double x) { return [x](Canvas& c) { c.drawText("62W", {x, 2}, {}, plainInk); }; };
    const auto arcTo = [](double endDeg) {
        return [endDeg](Canvas& c) { c.strokeArc({20, 20}, 10, 0, endDeg, true, {.color = plainInk}); };
    };
    // Two drawings digested with the same step, and whether their digests should agree.
    struct Case {
        const char* name;
        std::function<void(Canvas&)> before;
        std::function<void(Canvas&)> after;
        bool same;
    };
    // With a step of 0.125, a right edge at 40 is 320 steps; 40.001 is 320.008 and still counts as
    // 320, while 40.125 is 321. The text at 1 is 8 steps, at 1.0125 it is 8.1 and counts as 8, and
    // at 1.125 it is 9. Angles and text content are not rounded by the step, so those rows differ.
    const Case cases[] = {
        {"a fill a hundredth of a step longer", fillTo(40), fillTo(40.001), true},
        {"a fill a step longer", fillTo(40), fillTo(40.125), false},
        {"a text a tenth of a step along", textAt(1), textAt(1.0125), true},
        {"a text a step along", textAt(1), textAt(1.125), false},
        {"an arc a hundredth of a degree longer (angles are not places)", arcTo(90), arcTo(90.01), false},
        {"another text at the same place", textAt(1), [](Canvas& c) { c.drawText("63W", {1, 2}, {}, plainInk); },
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stepped(0.125, c.before) == stepped(0.125, c.after), c.same) << c.name;
    }
    EXPECT_NE(digestOf(fillTo(40)), digestOf(fillTo(40.001))) << "without a step every place counts";
}

TEST(DigestCanvasTest, EightBitInksCountOpacitiesByTheColourTheyLay) {
    const CanvasPath square = rectPath({0, 0, 10, 10});
    // Uses one opacity in four ways: for a fill, a stroke, a gradient stop and the alpha of a
    // text's own colour. If a single one of them were still counted exactly, the equal case below
    // would fail.
    const auto digestAt = [&](double opacity) {
        RecordingCanvas measure;
        DigestCanvas canvas(measure, Appearance::light, DigestCanvas::Inks::eightBit);
        canvas.fillPath(square, redInk, opacity);
        canvas.strokePath(square, {.color = plainInk, .opacity = opacity, .width = 1});
        canvas.fillPathWithGradient(square, CanvasGradient::linear({0, 0}, {10, 0}, {{0, redInk, opacity}, {1, redInk, 0}}));
        canvas.drawText("62W", {1, 2}, {}, Color::fixed("fading", RGBAColor{0, 0, 0, opacity}));
        return canvas.digest();
    };
    // One level of an 8-bit channel. An opacity of 20.3 levels must digest like 20, and 21 levels
    // must not.
    const double step = 1.0 / 255;
    EXPECT_EQ(digestAt(20 * step), digestAt(20 * step + 0.3 * step));
    EXPECT_NE(digestAt(20 * step), digestAt(21 * step));
    // The same 0.3 of a level, digested with the default inks, does change the result.
    EXPECT_NE(digestOf([&](Canvas& c) { c.fillPath(square, redInk, 20 * step); }),
              digestOf([&](Canvas& c) { c.fillPath(square, redInk, 20 * step + 0.3 * step); }))
        << "exact inks count every difference";
}

}  // namespace
}  // namespace pelmox
