/*
 * Paints the fixed surroundings of a plot in two separate calls, one for the backdrop and one for
 * the ticks. The backdrop goes through the canvas's reusable drawing under a key built from the
 * plot height and zero line, with the size passed beside it. The ticks are stroked directly on
 * each call.
 */
#include "ViewModels/Charts/ChartPlotFrame.h"

#include <string>

#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox::ChartPlotFrame {

const Color& axisColor() {
    static const Color color("chartAxis", RGBAColor::fromWhite(0, 0.6),
                             RGBAColor::fromWhite(1, 0.55));
    return color;
}

namespace {

void paintBackdrop(Canvas& canvas, CanvasSize size, double plotHeight, std::optional<double> zeroY) {
    static const Color black = Color::fixed("black", RGBAColor::fromWhite(0));
    const bool dark = isDark(canvas.appearance());
    const double width = size.width;
    CanvasPath background;
    background.addRect({0, 0, width, size.height});
    canvas.fillPath(background, black, dark ? 0.12 : 0.04);

    const StrokeStyle horizontal{SystemColors::primary(), dark ? 0.12 : 0.14, 0.5};
    for (const double fraction : {0.0, 0.5, 1.0}) {
        const double y = plotHeight * fraction;
        canvas.strokeLine({0, y}, {width, y}, horizontal);
    }
    const StrokeStyle vertical{SystemColors::primary(), dark ? 0.08 : 0.1, 0.5};
    for (int i = 0; i <= 4; ++i) {
        const double x = width * i / 4;
        canvas.strokeLine({x, 0}, {x, size.height}, vertical);
    }
    if (zeroY) canvas.strokeLine({0, *zeroY}, {width, *zeroY}, {SystemColors::secondary(), 0.25, 0.5});
}

}  // namespace

void drawBackdrop(Canvas& canvas, CanvasSize size, double plotHeight, std::optional<double> zeroY) {
    // The same for every paint of a size: translucent lines over the full height cost a paint
    // more than the series drawn over them.
    std::string key = "chartBackdrop " + std::to_string(plotHeight);
    // The zero line is part of the reusable picture, so its height must be part of the key.
    // Heights of 120 and 60 give "chartBackdrop 120.000000 zero 60.000000".
    if (zeroY) key += " zero " + std::to_string(*zeroY);
    // The callback refers to this call's arguments and must not run after it returns.
    canvas.drawReusable(key, size, [&](Canvas& layer) { paintBackdrop(layer, size, plotHeight, zeroY); });
}

void drawBottomTicks(Canvas& canvas, CanvasSize size) {
    const StrokeStyle tick{axisColor(), 0.45, 1};
    for (int i = 0; i <= 4; ++i) {
        // The same quarters as the backdrop's vertical lines, so each tick sits on one.
        const double x = size.width * i / 4;
        canvas.strokeLine({x, size.height}, {x, size.height - 4}, tick);
    }
}

}  // namespace pelmox::ChartPlotFrame
