#include "MenuBar/TrayIcon.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {
namespace {

const QColor ink(255, 255, 255);
const QColor halo(0, 0, 0, 220);

// The application's bold face at the smallest whole pixel size whose digits are `height` tall.
QFont digitFont(double height) {
    QFont font = QApplication::font();
    font.setBold(true);
    for (int pixels = static_cast<int>(std::floor(height)); pixels < 4 * height; ++pixels) {
        font.setPixelSize(pixels);
        if (QFontMetricsF(font).capHeight() >= height - 0.05) return font;
    }
    return font;
}

// Outline first, then the fill: the outline's inner half lies under the fill, its outer half
// (`haloWidth`) frames the shape.
void paintWithHalo(QPainter& painter, const QPainterPath& path, const QColor& fill, double haloWidth) {
    painter.strokePath(path, QPen(halo, 2 * haloWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, fill);
}

QPainterPath numberPath(const std::string& number, const TrayIconLayout& l) {
    QPainterPath glyphs;
    glyphs.addText(0, 0, digitFont(l.digitHeight), QString::fromStdString(number));
    const QRectF ink = glyphs.boundingRect();
    // Three digits are squeezed sideways rather than made shorter.
    const double squeeze = ink.width() > l.numberWidth ? l.numberWidth / ink.width() : 1.0;
    QTransform place;
    place.translate(l.side / 2, l.numberBaseline);
    place.scale(squeeze, 1);
    place.translate(-ink.center().x(), 0);
    return place.map(glyphs);
}

}  // namespace

QImage renderTrayIcon(const TrayIconContent& content, double side, double devicePixelRatio) {
    const TrayIconLayout l = TrayIconPresenter::layout(side);
    const int pixels = static_cast<int>(std::lround(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor phase = resolvedColor(content.color, TrayIconPresenter::colorAppearance);

    QPainterPath bar;
    bar.addRoundedRect(QRectF(l.bar.x, l.bar.y, l.bar.width, l.bar.height), l.bar.height / 2, l.bar.height / 2);
    paintWithHalo(painter, bar, phase, l.haloWidth);
    QPainterPath mark = toQPainterPath(TrayIconPresenter::markPath(content.mark, l.markBox));
    mark.setFillRule(Qt::WindingFill);
    paintWithHalo(painter, mark, phase, l.haloWidth);
    paintWithHalo(painter, numberPath(content.number, l), ink, l.haloWidth);
    return image;
}

QIcon makeTrayIcon(const TrayIconContent& content) {
    QIcon icon;
    for (const double side : {22.0, 24.0}) {
        for (const double ratio : {1.0, 2.0}) {
            QImage image = renderTrayIcon(content, side, ratio);
            // The icon picks by pixel size.
            image.setDevicePixelRatio(1);
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

}  // namespace pelmox
