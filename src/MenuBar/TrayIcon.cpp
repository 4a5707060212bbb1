#include "MenuBar/TrayIcon.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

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

using Paint = std::function<void(QPainter&, const QColor&)>;

// Qt's raster engine hands a translucent fill of many spans to its thread pool, which for an icon
// this small wakes several threads a stroke (and starts them anew once they have expired); an
// opaque fill stays on the calling thread. So a translucent paint is done opaque on a layer of the
// picture's size, which is then laid with the colour's opacity: the same pixels, on one thread.
void paintTranslucent(QPainter& painter, const QColor& color, const Paint& paint) {
    auto* picture = dynamic_cast<QImage*>(painter.device());
    if (color.alpha() == 255 || picture == nullptr) {
        paint(painter, color);
        return;
    }
    QImage layer(picture->size(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(picture->devicePixelRatio());
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        QColor opaque = color;
        opaque.setAlpha(255);
        paint(layerPainter, opaque);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

void strokeRound(QPainter& painter, const QPainterPath& path, const QColor& color, double width,
                 Qt::PenJoinStyle join = Qt::RoundJoin) {
    paintTranslucent(painter, color, [&](QPainter& target, const QColor& paint) {
        target.strokePath(path, QPen(paint, width, Qt::SolidLine, Qt::RoundCap, join));
    });
}

void fill(QPainter& painter, const QPainterPath& path, const QColor& color) {
    paintTranslucent(painter, color, [&](QPainter& target, const QColor& paint) { target.fillPath(path, paint); });
}

// Outline first, then the fill: the outline's inner half lies under the fill, its outer half
// (`haloWidth`) frames the shape.
void paintWithHalo(QPainter& painter, const QPainterPath& path, const QColor& color, double haloWidth) {
    strokeRound(painter, path, halo, 2 * haloWidth);
    fill(painter, path, color);
}

QPainterPath numberPath(const std::string& number, double digitHeight, double baseline, const TrayIconLayout& l) {
    QPainterPath glyphs;
    glyphs.addText(0, 0, digitFont(digitHeight), QString::fromStdString(number));
    const QRectF ink = glyphs.boundingRect();
    // Three digits are squeezed sideways rather than made shorter.
    const double squeeze = ink.width() > l.numberWidth ? l.numberWidth / ink.width() : 1.0;
    QTransform place;
    place.translate(l.side / 2, baseline);
    place.scale(squeeze, 1);
    place.translate(-ink.center().x(), 0);
    return place.map(glyphs);
}

// The bar under the number: whole in the phase colour, or a level over a faint track.
void paintBar(QPainter& painter, const TrayIconContent& content, const TrayIconLayout& l, const QColor& color) {
    const QRectF whole(l.bar.x, l.bar.y, l.bar.width, l.bar.height);
    const double radius = l.bar.height / 2;
    QPainterPath bar;
    bar.addRoundedRect(whole, radius, radius);
    if (!content.level) {
        paintWithHalo(painter, bar, color, l.haloWidth);
        return;
    }
    paintWithHalo(painter, bar, QColor(255, 255, 255, 70), l.haloWidth);
    QPainterPath filled;
    filled.addRoundedRect(QRectF(whole.x(), whole.y(), std::max(whole.height(), whole.width() * *content.level),
                                 whole.height()),
                          radius, radius);
    if (*content.level > 0) fill(painter, filled, color);
}

void paintGauge(QPainter& painter, const TrayIconContent& content, const TrayIconLayout& l) {
    const QPointF center(l.gaugeCenter.x, l.gaugeCenter.y);
    const double r = l.gaugeRadius;
    const QRectF circle(center.x() - r, center.y() - r, 2 * r, 2 * r);
    // Outlined like the digits, so that it reads on light and dark panels.
    const auto stroke = [&](const QPainterPath& path, const QColor& color, double width) {
        strokeRound(painter, path, halo, width + 2 * l.haloWidth);
        strokeRound(painter, path, color, width);
    };
    QPainterPath track;
    track.arcMoveTo(circle, 180);
    track.arcTo(circle, 180, -180);
    stroke(track, QColor(255, 255, 255, 80), l.gaugeLineWidth);
    const auto& gauge = content.gauge;
    if (gauge.arcColor) {
        QPainterPath value;
        value.arcMoveTo(circle, 180);
        value.arcTo(circle, 180, gauge.angleDeg - 180);
        strokeRound(painter, value, resolvedColor(*gauge.arcColor, TrayIconPresenter::colorAppearance),
                    l.gaugeLineWidth, Qt::BevelJoin);
    }
    const double radians = gauge.angleDeg * std::numbers::pi / 180;
    QPainterPath needle;
    needle.moveTo(center);
    needle.lineTo(center + QPointF(l.needleLength * std::cos(radians), -l.needleLength * std::sin(radians)));
    stroke(needle, ink, l.needleWidth);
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
    switch (content.picture) {
        case TrayPicture::gauge:
            paintGauge(painter, content, l);
            break;
        case TrayPicture::number:
            paintWithHalo(painter, numberPath(content.number, l.aloneDigitHeight, l.aloneBaseline, l), ink, l.haloWidth);
            break;
        case TrayPicture::numberWithMark: {
            paintBar(painter, content, l, phase);
            QPainterPath mark = toQPainterPath(TrayIconPresenter::markPath(content.mark, l.markBox));
            mark.setFillRule(Qt::WindingFill);
            paintWithHalo(painter, mark, phase, l.haloWidth);
            paintWithHalo(painter, numberPath(content.number, l.digitHeight, l.numberBaseline, l), ink, l.haloWidth);
            break;
        }
    }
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
