/*
 * Draws the application icon from one set of constants in two forms, a QImage painted with Qt and
 * SVG text. Both take the bolt from boltInIcon(), which maps the traced outline into a 256-unit
 * square, and both use the same inset, corner radius and colours, so a changed constant shows in
 * both. The raster form scales those units to the requested pixels; the SVG keeps them and leaves
 * scaling to its viewer.
 */
#include "MenuBar/AppIcon.h"

#include <algorithm>
#include <array>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "Platform/Values/NumberText.h"

namespace pelmox::AppIcon {
namespace {

constexpr double canvas = 256;
constexpr double inset = 16;
constexpr double cornerRadius = 48;
constexpr const char* backgroundTop = "#3A3A3C";
constexpr const char* backgroundBottom = "#1C1C1E";
constexpr const char* boltColor = "#F0781E";  // the mark's orange

struct Point {
    double x, y;
};

// The bolt of the menu-bar mark's artwork (48 x 64 units), traced along its edge.
constexpr std::array<Point, 10> boltOutline{{
    {31.5, 6.0}, {26.5, 25.5}, {39.0, 26.0}, {33.0, 35.5}, {19.0, 57.5},
    {18.5, 57.5}, {21.5, 36.0}, {9.0, 35.5}, {14.5, 26.0}, {27.0, 6.0},
}};

// The outline scaled into the icon's 256 units, centred.
std::array<Point, boltOutline.size()> boltInIcon() {
    // The centre is the middle of the outline's extent: x runs from 9 to 39 and y from 6 to 57.5,
    // giving 24 and 31.75. If the outline changes, these must follow or the bolt sits off centre.
    // At 3.4 the bolt is 102 units wide and about 175 high, within the 224-unit square.
    constexpr double scale = 3.4;
    constexpr double centreX = 24.0, centreY = 31.75;
    std::array<Point, boltOutline.size()> points{};
    std::transform(boltOutline.begin(), boltOutline.end(), points.begin(), [](Point p) {
        return Point{canvas / 2 + (p.x - centreX) * scale, canvas / 2 + (p.y - centreY) * scale};
    });
    return points;
}

}  // namespace

QImage render(int size) {
    // A size of zero or less gives one pixel, so the image and the scale below are never empty.
    const int pixels = std::max(size, 1);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything after this is in canvas units: at 64 pixels the factor is 0.25 and the inset of
    // 16 becomes 4 pixels.
    painter.scale(pixels / canvas, pixels / canvas);
    QLinearGradient background(0, inset, 0, canvas - inset);
    background.setColorAt(0, QColor(backgroundTop));
    background.setColorAt(1, QColor(backgroundBottom));
    // The painter's default pen would outline the square and the bolt.
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(inset, inset, canvas - 2 * inset, canvas - 2 * inset), cornerRadius, cornerRadius);
    QPolygonF bolt;
    for (const Point& p : boltInIcon()) bolt << QPointF(p.x, p.y);
    painter.setBrush(QColor(boltColor));
    painter.drawPolygon(bolt);
    return image;
}

std::string svg() {
    const auto number = [](double value) { return formatShortest(value); };
    std::string points;
    for (const Point& p : boltInIcon()) {
        if (!points.empty()) points += ' ';
        points += formatFixed(p.x, 1) + "," + formatFixed(p.y, 1);
    }
    // userSpaceOnUse makes the gradient's ends canvas units, 16 and 240, as in render(); without
    // it they would be read relative to the rectangle.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
           "  <defs>\n"
           "    <linearGradient id=\"background\" x1=\"0\" y1=\"" + number(inset) + "\" x2=\"0\" y2=\"" +
           number(canvas - inset) + "\" gradientUnits=\"userSpaceOnUse\">\n"
           "      <stop offset=\"0\" stop-color=\"" + backgroundTop + "\"/>\n"
           "      <stop offset=\"1\" stop-color=\"" + backgroundBottom + "\"/>\n"
           "    </linearGradient>\n"
           "  </defs>\n"
           "  <rect x=\"" + number(inset) + "\" y=\"" + number(inset) + "\" width=\"" + number(canvas - 2 * inset) +
           "\" height=\"" + number(canvas - 2 * inset) + "\" rx=\"" + number(cornerRadius) +
           "\" fill=\"url(#background)\"/>\n"
           "  <polygon points=\"" + points + "\" fill=\"" + boltColor + "\"/>\n"
           "</svg>\n";
}

}  // namespace pelmox::AppIcon
