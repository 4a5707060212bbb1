/*
 * Builds and paints a card's headline: a number that shrinks to its width, an optional subtitle
 * beside it and an optional chip below. MetricHeadline owns the content and lets build() create
 * the child widgets from it; changed content throws them away and builds them again. MetricNumber
 * derives its font from the text multiplier and fits its text to the current width whenever it
 * paints or is asked what it shows. After a resize the headline lifts the subtitle by the
 * difference of the two fonts' descents, so both share a baseline.
 */
#include "Views/Shared/MetricHeadline.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ViewModels/Drawing/TextFitting.h"
#include "ViewModels/Shared/BadgeStyle.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/ContainerBorder.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace HeadlineLook = MetricHeadlineStyle;

// Layout margins and spacings are whole numbers, so a fraction is cut off: 6.5 becomes 6.
int headlinePoints(double value) { return static_cast<int>(value); }

QString headlineText(const std::string& text) { return QString::fromStdString(text); }

// The face's family as fontconfig names it, and the PostScript name a Mac knows it by.
constexpr auto jetBrainsFamily = "JetBrains Mono";

// Widths of the number's font at any pixel size, so the shared fitting rule can shrink it.
class HeadlineNumberMeasure final : public TextMeasure {
  public:
    explicit HeadlineNumberMeasure(QFont font) : font_(std::move(font)) {}

    // Only the pixel size of the requested font is used; family, weight and spacing come from
    // font_. The view need not end in a null character, so its length is passed along.
    double textWidth(std::string_view text, const CanvasFont& font) const override {
        return QFontMetricsF(at(font.pixelSize))
            .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    CanvasFontMetrics fontMetrics(const CanvasFont& font) const override {
        const QFontMetricsF metrics(at(font.pixelSize));
        return {metrics.ascent(), metrics.descent(), metrics.capHeight()};
    }
    QFont at(double pixelSize) const {
        QFont sized = font_;
        sized.setPixelSize(fontPixelSize(pixelSize));
        return sized;
    }

  private:
    QFont font_;
};

}  // namespace

bool jetBrainsMonoAvailable() {
    // The first call's answer is kept, so a font installed later goes unnoticed. The font database
    // needs the application object, so that call must come after it is created.
    static const bool available = [] {
        const QStringList families = QFontDatabase::families();
        return families.contains(QString::fromLatin1(jetBrainsFamily)) ||
               families.contains(QString::fromLatin1(HeadlineLook::customFaceName.data(),
                                                     static_cast<qsizetype>(HeadlineLook::customFaceName.size())));
    }();
    return available;
}

QFont metricNumberQFont(const MetricNumberFont& spec) {
    QFont font;
    if (spec.customFace) {
        font = QFont(QString::fromLatin1(jetBrainsFamily));
        font.setPixelSize(fontPixelSize(spec.pointSize));
        font.setWeight(QFont::Medium);
    } else {
        // The factor is 1 because fullFont() has already handed the text multiplier to
        // numberFont(), and applying it here too would scale twice.
        font = scaledSystemFont(spec.pointSize, spec.weight, spec.design, 1);
    }
    // Absolute spacing is a fixed distance that the copy made by at() keeps, so a shrunk number
    // has the same kerning as the full-size one.
    if (spec.kerning != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spec.kerning);
    return font;
}

// The number: one line in its own font, shrunk to fit and then cut. It follows the text scale
// through the scaled font it is given (which only signals the change; the number's size is its
// own).
class MetricNumber final : public QWidget {
  public:
    MetricNumber(QString text, MetricHeadlineSize size, Color color, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), size_(size), color_(std::move(color)) {
        setObjectName(QStringLiteral("MetricHeadlineNumber"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAccessibleName(text_);
        setScaledFont(*this, {12});
    }

    QFont fullFont() const {
        return metricNumberQFont(HeadlineLook::numberFont(size_, canvasTextMultiplierOf(*this), jetBrainsMonoAvailable()));
    }

    // The search starts from the full pixel size and depends on width(), so the answer changes
    // with each resize and is worked out anew at each call. A 40-pixel number with a minimum
    // factor of 0.6 may shrink to 24 pixels before it is cut. QFont reports a pixel size of -1 for
    // a font set in points, so fullFont() has to deliver one sized in pixels.
    FittedText fitted() const {
        const QFont full = fullFont();
        const HeadlineNumberMeasure measure(full);
        return shrinkThenElide(text_.toStdString(), {static_cast<double>(full.pixelSize()), false}, width(), measure,
                               HeadlineLook::minimumScaleFactor);
    }

    double descent() const { return QFontMetricsF(fullFont()).descent(); }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(fullFont());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))), static_cast<int>(std::ceil(metrics.height()))};
    }
    // The width of a lone ellipsis lets the layout squeeze the number below its natural width,
    // which is what makes fitted() shrink it. The height stays that of the full size, so shrinking
    // does not change the row's height.
    QSize minimumSizeHint() const override {
        const QFontMetricsF metrics(fullFont());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("\u2026")))),
                static_cast<int>(std::ceil(metrics.height()))};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const FittedText shown = fitted();
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The painted font is the full font at the fitted size; the widget's own font() is not
        // used for drawing.
        const QFont font = HeadlineNumberMeasure(fullFont()).at(shown.font.pixelSize);
        painter.setFont(font);
        painter.setPen(resolvedColor(color_, appearanceOf(*this)));
        // Every size shares the full size's baseline, so a shrunk number stays on its line.
        const double baseline = height() - descent();
        painter.drawText(QPointF(0, baseline), QString::fromStdString(shown.text));
    }

    void changeEvent(QEvent* event) override {
        // A font change here means that the text scale moved, so the size hints, which go through
        // fullFont(), must be asked for again.
        if (event->type() == QEvent::FontChange) updateGeometry();
        if (event->type() == QEvent::PaletteChange) update();
        QWidget::changeEvent(event);
    }

  private:
    QString text_;
    MetricHeadlineSize size_;
    Color color_;
};

MetricHeadline::MetricHeadline(Content content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
    setObjectName(QStringLiteral("MetricHeadline"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    build();
    // The border is attached once here and not in build(), so that new content does not add
    // another.
    ContainerBorder::attach(*this, HeadlineLook::borderCornerRadius,
                            withOpacity(MetricColors::secondaryText(), HeadlineLook::borderOpacity), HeadlineLook::borderWidth);
}

// Equal content keeps the existing widgets. Different content deletes them, so pointers obtained
// earlier from subtitle() or chip() must be fetched again.
void MetricHeadline::setContent(Content content) {
    if (content == content_) return;
    content_ = std::move(content);
    build();
}

void MetricHeadline::build() {
    // A rebuild replaces every part; the border stays (it is no part of the layout).
    if (auto* old = layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            // For the nested row, item and inner are the same object: its children are deleted
            // first, and deleting item below then frees the row itself. Stretches and rows have no
            // widget, and deleting null does nothing.
            if (auto* inner = item->layout()) {
                while (QLayoutItem* child = inner->takeAt(0)) {
                    delete child->widget();
                    delete child;
                }
            }
            delete item->widget();
            delete item;
        }
        // A widget holds only one layout, so the old one must be gone before the new stack is
        // installed on this widget.
        delete old;
    }
    // Subtitle and chip are optional; without this reset, content that lacks them would leave
    // pointers to deleted widgets, and alignSubtitleBaseline() would use one.
    number_ = nullptr;
    subtitle_ = nullptr;
    chip_ = nullptr;

    const MetricHeadlineSize size = content_.size;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(headlinePoints(HeadlineLook::paddingSides), headlinePoints(HeadlineLook::paddingTop), headlinePoints(HeadlineLook::paddingSides),
                              headlinePoints(HeadlineLook::paddingBottom));
    stack->setSpacing(headlinePoints(HeadlineLook::stackSpacing(size)));
    line_ = new QHBoxLayout;
    line_->setContentsMargins(0, 0, 0, 0);
    line_->setSpacing(headlinePoints(HeadlineLook::rowSpacing));
    number_ = new MetricNumber(headlineText(content_.primary), size, HeadlineLook::numberColor(content_.accent), this);
    line_->addWidget(number_, 0, Qt::AlignBottom);
    // The stretch takes the spare width and so pushes the subtitle to the trailing end.
    line_->addStretch(1);
    if (content_.subtitle) {
        subtitle_ = new TokenLabel(MetricColors::secondaryText(), this);
        subtitle_->setObjectName(QStringLiteral("MetricHeadlineSubtitle"));
        subtitle_->setText(headlineText(*content_.subtitle));
        subtitle_->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        subtitle_->setElided(true);
        setScaledFont(*subtitle_, HeadlineLook::subtitleFont(size));
        line_->addWidget(subtitle_, 0, Qt::AlignBottom);
    }
    // The row is created without a parent and gets its owner here.
    stack->addLayout(line_);
    if (content_.chip) {
        chip_ = new MetricChip(*content_.chip, HeadlineLook::chipColor(content_.chipColor), size, this);
        // Left alignment keeps the chip at its own width instead of a cell as wide as the card.
        stack->addWidget(chip_, 0, Qt::AlignLeft);
    }
    setAccessibleName(headlineText(content_.primary));
    setAccessibleDescription(content_.subtitle ? headlineText(*content_.subtitle) : QString());
}

void MetricHeadline::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    alignSubtitleBaseline();
}

void MetricHeadline::alignSubtitleBaseline() {
    if (!subtitle_) return;
    // Both hang from the line's bottom; lifting the subtitle by the difference of the descents
    // puts it on the number's baseline.
    const int lift = static_cast<int>(std::lround(number_->descent() - QFontMetricsF(subtitle_->font()).descent()));
    const QMargins margins(0, 0, 0, std::max(0, lift));
    // New margins invalidate the layout and can lead to another resize, so equal ones are not set
    // again.
    if (subtitle_->contentsMargins() != margins) subtitle_->setContentsMargins(margins);
}

QFont MetricHeadline::numberFont() const { return number_->fullFont(); }

// This is the fitted font's pixel size at the current width, so it drops below that of
// numberFont() once the number has shrunk.
double MetricHeadline::shownNumberPointSize() const { return number_->fitted().font.pixelSize; }

QString MetricHeadline::shownNumber() const { return QString::fromStdString(number_->fitted().text); }

// The text is upper-cased once here, so measuring, painting and the accessible name use the same
// string.
MetricChip::MetricChip(const std::string& text, Color color, MetricHeadlineSize size, QWidget* parent)
    : QWidget(parent), text_(headlineText(text).toUpper()), color_(std::move(color)) {
    setObjectName(QStringLiteral("MetricChip"));
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setScaledFont(*this, HeadlineLook::chipFont(size));
}

QSize MetricChip::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Dot, gap and text make up the content, and badgeSize() turns that into the badge's size.
    // paintEvent() places the parts by the same dot and gap values, so change both together.
    // Rounding up keeps a fractional text width from being clipped.
    const double content = HeadlineLook::chipDotDiameter + HeadlineLook::chipSpacing + metrics.horizontalAdvance(text_);
    const CanvasSize badge = StatusBadgeStyle::badgeSize({content, metrics.height()});
    return {static_cast<int>(std::ceil(badge.width)), static_cast<int>(std::ceil(badge.height))};
}

// The layers go from back to front: tinted plate, outline, glow, solid dot, text. Each covers what
// was painted before it.
void MetricChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    const QRectF box(rect());
    QPainterPath plate;
    plate.addRoundedRect(box, StatusBadgeStyle::cornerRadius, StatusBadgeStyle::cornerRadius);
    painter.fillPath(plate, resolvedColor(color_, appearance, HeadlineLook::chipFillOpacity));
    const CanvasRect edge = StatusBadgeStyle::strokeRect({box.width(), box.height()});
    painter.setPen(QPen(resolvedColor(color_, appearance, HeadlineLook::chipStrokeOpacity), StatusBadgeStyle::strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(edge.x, edge.y, edge.width, edge.height), StatusBadgeStyle::cornerRadius,
                            StatusBadgeStyle::cornerRadius);

    // The dot's glow: rings fading out to the shadow's radius.
    const QPointF dot(StatusBadgeStyle::horizontalPadding + HeadlineLook::chipDotDiameter / 2, box.height() / 2);
    painter.setPen(Qt::NoPen);
    // The rings are filled discs that overlap, so their tint adds up towards the centre: with an
    // opaque colour the outermost quarter shows 0.12, while beside the dot four layers give 1 -
    // 0.88^4, about 0.40.
    for (int ring = 4; ring >= 1; --ring) {
        const double radius = HeadlineLook::chipDotDiameter / 2 + HeadlineLook::chipGlowRadius * ring / 4.0;
        painter.setBrush(resolvedColor(color_, appearance, 0.12));
        painter.drawEllipse(dot, radius, radius);
    }
    painter.setBrush(resolvedColor(color_, appearance));
    painter.drawEllipse(dot, HeadlineLook::chipDotDiameter / 2, HeadlineLook::chipDotDiameter / 2);

    painter.setFont(font());
    painter.setPen(resolvedColor(color_, appearance));
    const double textX = StatusBadgeStyle::horizontalPadding + HeadlineLook::chipDotDiameter + HeadlineLook::chipSpacing;
    painter.drawText(QRectF(textX, 0, box.width() - textX, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

void MetricChip::changeEvent(QEvent* event) {
    // The chip's size policy is fixed, so a new font changes its size only when the layout asks
    // for the hint again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
