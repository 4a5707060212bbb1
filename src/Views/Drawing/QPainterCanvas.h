#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include "ViewModels/Drawing/Canvas.h"

class QPainter;

namespace pelmox {

// Qt's whole pixel size for a font of `points` points: rounded, at least 1.
int fontPixelSize(double points);

// The application's font for a canvas font: its general typeface at the given pixel size.
QFont canvasQFont(const CanvasFont& font);

// Text measures of the application's fonts, without a painter; or of `base` (its family,
// design, weight and spacing) at the sizes asked for.
class QtTextMeasure : public TextMeasure {
  public:
    QtTextMeasure() = default;
    explicit QtTextMeasure(QFont base) : base_(std::move(base)) {}

    // The font of `font`'s size (and boldness, without a base) that is measured.
    QFont qfont(const CanvasFont& font) const;
    double textWidth(std::string_view text, const CanvasFont& font) const override;
    CanvasFontMetrics fontMetrics(const CanvasFont& font) const override;

  private:
    std::optional<QFont> base_;
};

// The path in Qt's form, filled with the winding rule.
QPainterPath toQPainterPath(const CanvasPath& path);

// Opaque pictures of the translucent shapes a canvas laid on through its scratch layer, kept by
// shape, colour or pen, transform and clip. A canvas made anew for every frame that draws the
// same shapes with only their opacity changing (the hero's breathing halos and outlines) lays
// the kept picture with the frame's opacity instead of drawing the shape again: the same pixels.
// The last few shapes are kept. Main thread only.
class KeptThroughLayers {
  public:
    std::size_t size() const { return entries_.size(); }

  private:
    friend class QPainterCanvas;
    struct Entry {
        std::vector<QPainterPath> paths;
        QPen pen;  // Qt::NoPen: a fill in `color`
        QColor color;
        QTransform device;
        QRectF clip;
        QPainter::RenderHints hints;
        QRect whole;
        QImage image;  // covers `whole`
    };
    std::vector<Entry> entries_;
};

// A Canvas over a QPainter that resolves every colour token against `appearance`. Named images
// are registered by the widget before it draws. The painter must outlive the canvas.
class QPainterCanvas final : public Canvas {
  public:
    QPainterCanvas(QPainter& painter, Appearance appearance);
    // A copy would share the original's scratch layer.
    QPainterCanvas(const QPainterCanvas&) = delete;
    QPainterCanvas& operator=(const QPainterCanvas&) = delete;

    // The pen that strokes `style` against `appearance`.
    static QPen strokePen(const StrokeStyle& style, Appearance appearance);

    void setImage(std::string name, QImage image);
    // Translucent fills go through `scratch` instead of an image of the canvas's own: a caller
    // that makes a canvas for every frame keeps it, so no frame allocates one.
    void useLayer(QImage& scratch) { layer_ = &scratch; }
    // Translucent fills and strokes that go through the scratch layer are kept in `kept` and laid
    // again from there when the same shape comes back (KeptThroughLayers).
    void keepThroughLayers(KeptThroughLayers& kept) { kept_ = &kept; }

    Appearance appearance() const override { return appearance_; }
    double textWidth(std::string_view text, const CanvasFont& font) const override;
    CanvasFontMetrics fontMetrics(const CanvasFont& font) const override;
    void strokeArc(CanvasPoint center, double radius, double startDeg, double endDeg,
                   bool clockwise, const StrokeStyle& style) override;
    void strokeLine(CanvasPoint from, CanvasPoint to, const StrokeStyle& style) override;
    void strokeRoundedRect(CanvasRect rect, double cornerRadius, const StrokeStyle& style) override;
    void drawText(std::string_view text, CanvasPoint baselineOrigin, const CanvasFont& font,
                  const Color& color) override;
    void drawImage(std::string_view name, CanvasRect rect) override;
    void strokePath(const CanvasPath& path, const StrokeStyle& style) override;
    void fillPath(const CanvasPath& path, const Color& color, double opacity) override;
    void fillPathWithGradient(const CanvasPath& path, const CanvasGradient& gradient) override;
    void drawSymbol(std::string_view name, CanvasRect rect, const Color& color,
                    double opacity) override;
    void fillPieces(const std::vector<CanvasPath>& pieces, const Color& color, double opacity) override;
    // Kept as an image of device pixels, the last few per thread by key, size, scale and
    // appearance; drawn afresh where the canvas is not on whole device pixels.
    void drawReusable(std::string_view key, CanvasSize size, const std::function<void(Canvas&)>& draw) override;
    void drawReusableAt(std::string_view key, CanvasRect area, const std::function<void(Canvas&)>& draw) override;
    void saveState() override;
    void restoreState() override;
    void clipToRect(CanvasRect rect) override;
    void clipToPath(const CanvasPath& path) override;

  private:
    void applyStroke(const StrokeStyle& style);
    bool fillByColumns(const std::vector<const CanvasPath*>& paths, const QColor& color);
    bool fillThroughLayer(const std::vector<QPainterPath>& pieces, const QColor& color);
    // What a layer shows, for keeping it: the shapes and the opaque pen or colour they are drawn in.
    struct LayerShape {
        const std::vector<QPainterPath>& paths;
        const QPen& pen;
        const QColor& color;
    };
    bool paintThroughLayer(const std::vector<QRectF>& bounds, double alpha, const std::function<void(QPainter&)>& paint,
                           const LayerShape* shape = nullptr);


    QPainter& painter_;
    Appearance appearance_;
    QtTextMeasure measure_;
    std::map<std::string, QImage, std::less<>> images_;
    QImage ownLayer_;
    QImage* layer_ = &ownLayer_;  // scratch for translucent fills, reused while large enough
    KeptThroughLayers* kept_ = nullptr;
};

}  // namespace pelmox
