#include "Views/Hero/HeroCanvasView.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "Models/History/UnixTime.h"
#include "ViewModels/Hero/HeroAnimation.h"
#include "ViewModels/Hero/HeroPointer.h"
#include "ViewModels/Drawing/BoundsCanvas.h"
#include "ViewModels/Drawing/DigestCanvas.h"
#include "Views/Drawing/FlowingPulsePainter.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {
namespace {

constexpr int baseIntervalMs = 33;     // up to 30 base redraws a second during a transition
// The picture is drawn again when a part of it moved by about a quarter of a device pixel or
// more, or a colour changed by a step of the 8-bit colour painted: a battery filling by a
// hundredth of a pixel a reading, or a figure fading by a hair, changes no pixel one could tell.
constexpr double placesPerDevicePixel = 4;

// The picture's digest, counted as finely as its pixels show: both the pass that draws the
// picture and the pass that asks whether it would change count alike.
template <typename... Arguments>
DigestCanvas pictureDigest(qreal ratio, Arguments&... arguments) {
    DigestCanvas canvas(arguments..., DigestCanvas::Inks::eightBit);
    canvas.setPlaceStep(1 / (placesPerDevicePixel * ratio));
    return canvas;
}

QAbstractScrollArea* enclosingScrollArea(QWidget& widget) {
    for (QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) return area;
    }
    return nullptr;
}

}  // namespace

HeroCanvasView::HeroCanvasView(PulseJobStore& pulses, QWidget* parent)
    : QWidget(parent), pulses_(pulses), now_([] {
          return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - referenceDateUnixSeconds;
      }) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Device topology"));
    baseTimer_.setInterval(baseIntervalMs);
    transitionTimer_.setSingleShot(true);
    transitionTimer_.setInterval(static_cast<int>(TransitionWindow::duration * 1000));
    QObject::connect(&baseTimer_, &QTimer::timeout, this, [this] {
        baseTime_ = now();
        update();
    });
    QObject::connect(&transitionTimer_, &QTimer::timeout, this, [this] { finishTransition(); });
}

// The scroll connection and the viewport's filter end with this object.
HeroCanvasView::~HeroCanvasView() = default;

void HeroCanvasView::setPicture(const TopologyCanvasKey& key, MacModel model, Drawer draw) {
    const bool changed = !(key == picture_) || model != model_;
    picture_ = key;
    model_ = model;
    draw_ = std::move(draw);
    followTaskKey();
    if (!changed) return;
    switch (passChange()) {
    case PassChange::none:
        return;
    case PassChange::moving: {
        const QRegion before = replayRegion_;
        pulses_.commit();
        measureReplay();
        update(before | replayRegion_);
        return;
    }
    case PassChange::picture:
        ++pictureRevision_;
        update();
        return;
    }
}

void HeroCanvasView::setShift(const HeroShift& shift) {
    if (shift.animated) {
        shift_.retarget(shift.target, now());
    } else {
        shift_.settle(shift.target);
    }
    update();
}

void HeroCanvasView::setDashboardActive(bool active) {
    if (active == active_) return;
    active_ = active;
    followTaskKey();
    update();
}

void HeroCanvasView::setTimeSource(TimeSource now) {
    now_ = std::move(now);
    update();
}

bool HeroCanvasView::animateEffects() const {
    return DashboardAnimationPolicy::runsEffects(active_, inViewport_, reduceMotion());
}

bool HeroCanvasView::reduceMotion() const { return reduceMotionOf(*this); }

double HeroCanvasView::now() const { return now_(); }


void HeroCanvasView::updateViewport() {
    bool visible = false;
    if (isVisible()) {
        QWidget* viewport = viewport_ ? viewport_.data() : window();
        const QPoint origin = mapTo(viewport, QPoint(0, 0));
        visible = DashboardAnimationPolicy::isInViewport(
            {static_cast<double>(origin.x()), static_cast<double>(origin.y()), static_cast<double>(width()),
             static_cast<double>(height())},
            {static_cast<double>(viewport->width()), static_cast<double>(viewport->height())});
    }
    if (visible == inViewport_) return;
    inViewport_ = visible;
    followTaskKey();
    update();
}

void HeroCanvasView::attachToViewport() {
    QAbstractScrollArea* area = enclosingScrollArea(*this);
    QWidget* viewport = area ? area->viewport() : nullptr;
    if (viewport == viewport_) return;
    if (scrollConnection_) QObject::disconnect(scrollConnection_);
    if (viewport_) viewport_->removeEventFilter(this);
    viewport_ = viewport;
    if (area) {
        scrollConnection_ = QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                             [this] { updateViewport(); });
        area->viewport()->installEventFilter(this);
    }
}

bool HeroCanvasView::eventFilter(QObject* watched, QEvent* event) {
    if (viewport_ && watched == viewport_ && event->type() == QEvent::Resize) updateViewport();
    return QWidget::eventFilter(watched, event);
}

// The transition's key: a change of the layout, a new charger transition, or of the
// dashboard's activity, the canvas's visibility or the reduce-motion setting restarts it.
void HeroCanvasView::followTaskKey() {
    const QString key = QString::fromStdString(picture_.fingerprint) + '|' +
                        QString::number(picture_.adapterStart, 'g', 17) + '|' + (active_ ? "true" : "false") + '|' +
                        (inViewport_ ? "true" : "false") + '|' + (reduceMotion() ? "true" : "false");
    if (key != taskKey_) {
        taskKey_ = key;
        restartTransition();
    }
    updateTimers();
}

void HeroCanvasView::restartTransition() {
    transitionTimer_.stop();
    transitionRunning_ = false;
    if (active_ && inViewport_ && !reduceMotion()) {
        transitionRunning_ = true;
        baseTime_ = now();
        transitionTimer_.start();
    }
}

void HeroCanvasView::finishTransition() {
    transitionTimer_.stop();
    if (!transitionRunning_) return;
    transitionRunning_ = false;
    shift_.settle(shift_.target());
    updateTimers();
    update();
}

HeroCanvasView::Timers HeroCanvasView::wantedTimers() const {
    const bool rm = reduceMotion();
    const bool shown = isVisible();
    return {.base = shown && DashboardAnimationPolicy::runsBase(active_, inViewport_, rm, transitionRunning_),
            .effects = shown && DashboardAnimationPolicy::runsEffects(active_, inViewport_, rm) &&
                       (!pulses_.live().empty() || pulses_.liveEffectCount() > 0)};
}

void HeroCanvasView::updateTimers() {
    const Timers wanted = wantedTimers();
    if (wanted.base != baseTimer_.isActive()) wanted.base ? baseTimer_.start() : baseTimer_.stop();
    if (wanted.effects != effectsTimer_.isActive()) wanted.effects ? effectsTimer_.start() : effectsTimer_.stop();
}

void HeroCanvasView::renderBase(const TopologyCanvasKey& key, double t, double dx, bool rm, qreal ratio) {
    const QSize pixels = size() * ratio;
    if (base_.size() != pixels) base_ = QPixmap(pixels);
    base_.setDevicePixelRatio(ratio);
    base_.fill(Qt::transparent);
    QPainter painter(&base_);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = key.dark ? Appearance::dark : Appearance::light;
    QPainterCanvas painted(painter, appearance);
    DigestCanvas canvas = pictureDigest(ratio, painted);
    HeroCanvasText text(canvas, textCache_, canvasTextMultiplierOf(*this));
    HeroFrame frame{text, pulses_, *key.display.state, model_, rm};
    pulses_.begin();
    if (draw_) draw_(frame, {static_cast<double>(width()), static_cast<double>(height())}, t, dx);
    baseDigest_ = canvas.digest();
    movingDigest_ = movingDigest(appearance);
    pulses_.commit();
    // Without the effects layer the pulses stand still in the picture.
    if (!key.animateEffects) {
        pulses_.replay(canvas, now(), [&](const PulseJobStore::Job& job, double time) {
            strokeFlowingPulse(painter, job.segments, job.color, appearance, time, job.reversed, rm,
                               FlowingPulseStyle::standard());
        });
    }
    ++baseRenders_;
}

// Each effect and each pulse's cable, by where it may reach; areas that overlap or nearly touch
// become one, so that every pixel is laid and blended once.
void HeroCanvasView::measureReplay() {
    replayAreas_.clear();
    replayRegion_ = QRegion();
    const QRect whole = rect();
    const auto toPixels = [&](const CanvasRect& area) {
        return QRectF(area.x, area.y, area.width, area.height).toAlignedRect().adjusted(-1, -1, 1, 1) & whole;
    };
    const double time = now();
    for (std::size_t index = 0; index < pulses_.liveEffectCount(); ++index) {
        BoundsCanvas bounds;
        pulses_.replayEffect(index, bounds, time);
        if (bounds.unbounded()) {
            replayAreas_.push_back({whole, {index}, {}});
            continue;
        }
        for (const CanvasRect& area : bounds.areas()) replayAreas_.push_back({toPixels(area), {index}, {}});
    }
    const FlowingPulseStyle style = FlowingPulseStyle::standard();
    for (std::size_t index = 0; index < pulses_.live().size(); ++index) {
        for (const PulseSegment& segment : pulses_.live()[index].segments) {
            const QRect reach = toPixels(FlowingPulse::reach(segment, style));
            replayAreas_.push_back({reach, {}, {index}, reach});
        }
    }
    std::erase_if(replayAreas_, [](const ReplayArea& area) { return area.rect.isEmpty(); });
    constexpr int kNear = 4;  // pixels; nearer areas are laid as one
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < replayAreas_.size() && !merged; ++a) {
            for (std::size_t b = a + 1; b < replayAreas_.size() && !merged; ++b) {
                if (!replayAreas_[a].rect.adjusted(-kNear, -kNear, kNear, kNear).intersects(replayAreas_[b].rect)) continue;
                ReplayArea& into = replayAreas_[a];
                const ReplayArea& from = replayAreas_[b];
                into.rect |= from.rect;
                into.moving |= from.moving;
                into.effects.insert(into.effects.end(), from.effects.begin(), from.effects.end());
                into.jobs.insert(into.jobs.end(), from.jobs.begin(), from.jobs.end());
                replayAreas_.erase(replayAreas_.begin() + static_cast<std::ptrdiff_t>(b));
                merged = true;
            }
        }
    }
    for (ReplayArea& area : replayAreas_) {
        for (auto* list : {&area.effects, &area.jobs}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        replayRegion_ += area.rect;
    }
}

QRegion HeroCanvasView::changedReplayAreas() {
    const QtTextMeasure measure;
    const Appearance appearance = appearanceOf(*this);
    const double time = now();
    frameTime_ = time;
    QRegion changed;
    for (ReplayArea& area : replayAreas_) {
        DigestCanvas digest(measure, appearance, DigestCanvas::Inks::eightBit);
        for (const std::size_t index : area.effects) pulses_.replayEffect(index, digest, time);
        if (digest.digest() != area.drawn) {
            area.drawn = digest.digest();
            changed += area.rect;
        } else if (!area.moving.isEmpty()) {
            changed += area.moving;
        }
    }
    return changed;
}

void HeroCanvasView::paintReplay(QPainter& painter, const QPixmap& picture, Appearance appearance,
                                 const QRegion* dirty) {
    const double time = frameTime_.value_or(now());
    frameTime_.reset();
    QPainterCanvas canvas(painter, appearance);
    canvas.useLayer(replayLayer_);
    canvas.keepThroughLayers(replayShapes_);
    const auto stroke = [&](const PulseJobStore::Job& job, double at) {
        strokeFlowingPulse(painter, job.segments, job.color, appearance, at, job.reversed, false,
                           FlowingPulseStyle::standard());
    };
    if (dirty == nullptr) {
        painter.drawPixmap(0, 0, picture);
        painter.setRenderHint(QPainter::Antialiasing);
        pulses_.replay(canvas, time, stroke);
        return;
    }
    const qreal ratio = picture.devicePixelRatio();
    for (const ReplayArea& area : replayAreas_) {
        // Often only where its pulses reach, when its glows lay the same pixels as before.
        const QRect part = (*dirty & area.rect).boundingRect();
        if (part.isEmpty()) continue;
        // A rectangle clip keeps Qt's blends on their fast paths.
        painter.setClipRect(part);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawPixmap(QRectF(part), picture, QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
        painter.setRenderHint(QPainter::Antialiasing);
        for (const std::size_t index : area.effects) pulses_.replayEffect(index, canvas, time);
        for (const std::size_t index : area.jobs) {
            const PulseJobStore::Job& job = pulses_.live()[index];
            if (FlowingPulse::pathLength(job.segments) > 0) stroke(job, time + job.phase);
        }
    }
    painter.setClipping(false);
}

HeroCanvasView::BaseFrame HeroCanvasView::baseFrame() const {
    // Compared every replay: the publish's part of the key by its revision, never in full.
    BaseFrame frame{.key = {.picture = pictureRevision_,
                            .dark = appearanceOf(*this) == Appearance::dark,
                            .reduceMotion = reduceMotion(),
                            .animateEffects = animateEffects(),
                            .time = transitionRunning_ ? baseTime_ : 0,
                            .textScale = canvasTextMultiplierOf(*this),
                            .pixels = size() * devicePixelRatioF()},
                    .t = transitionRunning_ ? baseTime_ : now()};
    frame.key.dx = transitionRunning_ ? shift_.value(frame.t) : shift_.target();
    return frame;
}

// Only a picture that nothing else changed since its pass can be judged by its digest; the pass
// records into the pulse store without committing, so what moves stays as it was unless kept.
// Without the effects layer the picture holds what moves, standing still.
HeroCanvasView::PassChange HeroCanvasView::passChange() {
    if (!draw_ || !baseKey_ || transitionRunning_ || width() <= 0 || height() <= 0) return PassChange::picture;
    const BaseFrame now = baseFrame();
    if (now.key != *baseKey_) return PassChange::picture;
    const Appearance appearance = now.key.dark ? Appearance::dark : Appearance::light;
    const QtTextMeasure measure;
    DigestCanvas canvas = pictureDigest(devicePixelRatioF(), measure, appearance);
    HeroCanvasText text(canvas, textCache_, now.key.textScale);
    HeroFrame frame{text, pulses_, *picture_.display.state, model_, now.key.reduceMotion};
    pulses_.begin();
    draw_(frame, {static_cast<double>(width()), static_cast<double>(height())}, now.t, now.key.dx);
    if (canvas.digest() != baseDigest_) return PassChange::picture;
    const std::uint64_t moving = movingDigest(appearance);
    if (moving == movingDigest_) return PassChange::none;
    if (!now.key.animateEffects) return PassChange::picture;
    movingDigest_ = moving;
    return PassChange::moving;
}

std::uint64_t HeroCanvasView::movingDigest(Appearance appearance) const {
    const QtTextMeasure measure;
    DigestCanvas digest(measure, appearance);
    for (const PulseJobStore::Job& job : pulses_.pending()) {
        digest.add(static_cast<std::uint64_t>(job.segments.size()));
        for (const PulseSegment& segment : job.segments) {
            digest.add(segment.from);
            digest.add(segment.to);
        }
        digest.add(job.color);
        digest.add(static_cast<std::uint64_t>(job.reversed));
        digest.add(job.phase);
    }
    // An effect captures what it draws; two moments tell its motion apart as well.
    for (const PulseJobStore::Effect& effect : pulses_.pendingEffects()) {
        for (const double time : {0.25, 1.1}) effect(digest, time);
    }
    return digest.digest();
}

void HeroCanvasView::paintEvent(QPaintEvent* event) {
    if (width() <= 0 || height() <= 0) return;
    const Appearance appearance = appearanceOf(*this);
    const bool rm = reduceMotion();
    const BaseFrame frame = baseFrame();
    const BaseKey& base = frame.key;
    const double t = frame.t;
    bool rendered = false;
    if (baseKey_ != base || base_.size() != base.pixels) {
        TopologyCanvasKey key = picture_;
        key.dark = base.dark;
        key.reduceMotion = rm;
        key.animateEffects = base.animateEffects;
        key.time = base.time;
        key.dx = base.dx;
        renderBase(key, t, key.dx, rm, devicePixelRatioF());
        baseKey_ = base;
        rendered = true;
        if (base.animateEffects) {
            measureReplay();
        } else {
            replayAreas_.clear();
            replayRegion_ = QRegion();
        }
    }
    // A replay's areas alone, unless the picture under them changed.
    const QRegion& dirty = event->region();
    const bool partial = base.animateEffects && !rendered && !replayRegion_.isEmpty() &&
                         !(dirty.rectCount() == 1 && dirty.boundingRect() == rect());

    QPainter painter(this);
    const PaintedBackdrop::Under under = holdsBackdrop() ? PaintedBackdrop::under(*this) : PaintedBackdrop::Under{};
    // Moved off its backdrop since it was shown: nothing below is painted for it.
    if (!under.backdrop && holdsBackdrop()) painter.fillRect(rect(), palette().window());
    const QPixmap& picture = under.backdrop ? composed(under, appearance) : base_;
    if (base.animateEffects) {
        paintReplay(painter, picture, appearance, partial ? &dirty : nullptr);
        // Painted whole: the next frame lays every area again, at its own moment.
        if (!partial) {
            for (ReplayArea& area : replayAreas_) area.drawn = 0;
        }
    } else {
        painter.drawPixmap(0, 0, picture);
    }
    // Painted in part over a picture drawn anew: the rest follows.
    if (rendered && !(dirty.rectCount() == 1 && dirty.boundingRect() == rect())) update();
    // The timers follow what this pass recorded; they are started or stopped outside the paint,
    // and nothing is posted while they already run as they should (every replay would).
    const Timers wanted = wantedTimers();
    if (wanted.base != baseTimer_.isActive() || wanted.effects != effectsTimer_.isActive()) {
        QMetaObject::invokeMethod(this, [this] { updateTimers(); }, Qt::QueuedConnection);
    }
}

// The backdrop and the picture on it, made again only when the picture was drawn again, the
// canvas moved on the backdrop (a scroll) or the appearance changed. Opaque: laying it is a copy.
const QPixmap& HeroCanvasView::composed(const PaintedBackdrop::Under& under, Appearance appearance) {
    const ComposedKey key{baseRenders_, under.offset, appearance};
    if (composedKey_ == key && composed_.size() == base_.size()) return composed_;
    if (composed_.size() != base_.size()) composed_ = QPixmap(base_.size());
    composed_.setDevicePixelRatio(base_.devicePixelRatio());
    QPainter painter(&composed_);
    under.backdrop->paintBackdrop(painter, QRect(under.offset, size()));
    painter.drawPixmap(0, 0, base_);
    composedKey_ = key;
    return composed_;
}

// Over a painted backdrop the canvas is opaque; elsewhere what lies below shows through it.
void HeroCanvasView::findBackdrop() {
    if (!PaintedBackdrop::adoptOpacity(*this)) {
        composed_ = QPixmap();
        composedKey_.reset();
    }
}

void HeroCanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    attachToViewport();
    findBackdrop();
    if (!environmentObserved_) {
        if (HostEnvironment* environment = HostEnvironment::of(*this)) {
            environmentObserved_ = true;
            environmentObserver_ = environment->changed.connect([this] {
                followTaskKey();
                update();
            });
        }
    }
    updateViewport();
    updateTimers();
}

void HeroCanvasView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateViewport();
    updateTimers();
}

void HeroCanvasView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    updateViewport();
}

void HeroCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateViewport();
}

}  // namespace pelmox
