/*
 * Shows the battery icon as a widget or a pixmap, with a BatteryIconPresenter built afresh from
 * the kept state and the current settings for each measurement and each painting. A new state is
 * compared by signature and spoken value first, and only a changed signature leads to a new size,
 * a repaint and onRedraw. Both outputs go through paintIcon(), which fetches the tinted mark from
 * a one-entry cache and lets the presenter draw. The cache and the artwork are mutable because
 * they are filled from const measuring and painting methods.
 */
#include "MenuBar/BatteryIconView.h"

#include <cmath>
#include <mutex>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QPixmap>

#include "MenuBar/PelmoxMark.h"
#include "Models/Settings/LiveSettings.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {
namespace {

// In points, and exclusive: a mark cached for 14.0 serves 14.4 but not 14.5.
constexpr double markCacheHeightTolerance = 0.5;

// Assistive technology sees the icon as the status item's button.
QAccessibleInterface* iconViewAccessible(const QString&, QObject* object) {
    // Qt offers this factory objects of other classes too; null leaves those to other factories.
    if (auto* view = dynamic_cast<BatteryIconView*>(object)) {
        return new QAccessibleWidget(view, QAccessible::Button);
    }
    return nullptr;
}

}  // namespace

BatteryIconView::BatteryIconView(LiveSettings& settings, const UserDefaults& defaults,
                                 QWidget* parent)
    : QWidget(parent), settings_(settings), defaults_(defaults),
      displayState_(DisplayState::loading()) {
    // The factory is registered for the whole process, so once is enough however many views are
    // built.
    static std::once_flag accessibleFactoryInstalled;
    std::call_once(accessibleFactoryInstalled, [] { QAccessible::installFactory(iconViewAccessible); });
    setAccessibleName(QString::fromUtf8(BatteryIconPresenter::accessibilityLabel.data(),
                                        BatteryIconPresenter::accessibilityLabel.size()));
    setAttribute(Qt::WA_TranslucentBackground);
    resize(50, 22);
}

BatteryIconPresenter BatteryIconView::presenter() const {
    // The snapshot stays in a local for as long as the reference into it is used.
    const auto settingsHeld = settings_.settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    return BatteryIconPresenter(displayState_, settings.effectiveMenuBarMode(defaults_),
                                settings.menuBarColorEnabled);
}

void BatteryIconView::setDisplayState(const DisplayState& state) {
    const auto settingsHeld = settings_.settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    // Built from the incoming state, not through presenter(), which would still describe the old
    // one.
    const BatteryIconPresenter next(state, settings.effectiveMenuBarMode(defaults_), settings.menuBarColorEnabled);
    IconRenderSignature signature = next.signature();
    std::string value = next.accessibilityValue();
    // The signature is empty before the first state, so the first assignment counts as a new
    // drawing.
    const bool sameDrawing = lastRenderSignature_ == signature;
    // A reading that changes neither the picture nor what a screen reader hears is not kept:
    // most readings change neither.
    if (sameDrawing && value == accessibilityValue_) return;
    // Stored before the redraw below, because sizeHint() and painting read the state through
    // presenter().
    displayState_ = state;
    if (value != accessibilityValue_) {
        accessibilityValue_ = std::move(value);
        setAccessibleDescription(QString::fromStdString(accessibilityValue_));
    }
    if (sameDrawing) return;
    lastRenderSignature_ = std::move(signature);
    // The width depends on what is drawn, so layouts must ask for the size hint again.
    updateGeometry();
    update();
    if (onRedraw) onRedraw();
}

std::string BatteryIconView::accessibilityValue() const { return accessibilityValue_; }

const QImage& BatteryIconView::pelmoxMark(double height) const {
    // Resolved on each call, so a changed text colour misses the cache even at the same height.
    const QColor color = resolvedColor(presenter().textColor(), appearanceOf(*this));
    if (markCache_ && std::fabs(markCache_->height - height) < markCacheHeightTolerance &&
        markCache_->color == color) {
        return markCache_->image;
    }
    // A failed load is kept too, as a null image, and is not tried again.
    if (!asset_) asset_ = loadPelmoxMarkAsset();
    QImage image = makePelmoxMark(*asset_, height, color);
    // A null mark is not cached; the static image gives the returned reference something lasting
    // to refer to. A reference into the cache holds only until the mark is replaced or dropped.
    if (image.isNull()) {
        static const QImage none;
        return none;
    }
    markCache_ = MarkCache{height, color, std::move(image)};
    return markCache_->image;
}

std::optional<CanvasSize> BatteryIconView::markSize() const {
    const double height =
        BatteryIconPresenter::markHeight(QtTextMeasure().fontMetrics(BatteryIconPresenter::readoutFont));
    const QImage& mark = pelmoxMark(height);
    if (mark.isNull()) return std::nullopt;
    // Points, not pixels: a mark of 28 by 36 pixels at ratio 2 measures 14 by 18.
    const QSizeF size = mark.deviceIndependentSize();
    return CanvasSize{size.width(), size.height()};
}

QSize BatteryIconView::sizeHint() const {
    // Rounded up so that a fractional width is not cut off: 41.2 becomes 42.
    const double width = presenter().intrinsicWidth(QtTextMeasure(), markSize());
    return {static_cast<int>(std::ceil(width)), static_cast<int>(BatteryIconPresenter::height)};
}

void BatteryIconView::paintIcon(QPainter& painter, QSizeF bounds) const {
    QPainterCanvas canvas(painter, appearanceOf(*this));
    const std::optional<CanvasSize> mark = markSize();
    if (mark) {
        canvas.setImage(std::string(BatteryIconPresenter::markImageName),
                        pelmoxMark(mark->height));
    }
    presenter().draw(canvas, {bounds.width(), bounds.height()}, mark);
}

void BatteryIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintIcon(painter, size());
}

QPixmap BatteryIconView::renderPixmap(double devicePixelRatio) const {
    const QSize points = sizeHint();
    // The pixmap is allocated in pixels, but once its ratio is set the painter works in points: 50
    // by 22 points at ratio 2 take 100 by 44 pixels.
    QPixmap pixmap(points * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, points);
    return pixmap;
}

void BatteryIconView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A mark tinted with the label colour follows the light or dark appearance.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The state is unchanged here, so setDisplayState() would see an equal signature and skip
        // the redraw; it is requested directly.
        markCache_.reset();
        update();
        if (onRedraw) onRedraw();
    }
}

}  // namespace pelmox
