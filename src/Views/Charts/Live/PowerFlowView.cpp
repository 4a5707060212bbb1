#include "Views/Charts/Live/PowerFlowView.h"

#include <cmath>

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

#include "Services/Settings/SettingsManager.h"
#include "ViewModels/Charts/Live/PowerFlowScene.h"
#include "Views/Charts/Live/PowerFlowPainter.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {
namespace {

constexpr int preferredCanvasWidth = 300;

double textMultiplierOf(const SettingsManager& settings) {
    return multiplier(settings.settings.get().textScale);
}

// Whole points, rounding up, but not for the last bit of a product like 90 × 1.1.
int viewHeight(const PowerFlowDiagram& diagram) {
    return static_cast<int>(std::ceil(diagram.viewHeight() - 1e-9));
}

}  // namespace

PowerFlowView::PowerFlowView(SettingsManager& settings, std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      diagram_({}, textMultiplierOf(settings)),
      timeline_(
          std::move(clock), AnimationTimeline::displayRate(),
          // The application object outlives every view; a frame for a view that is gone finds its
          // timeline's run ended and does nothing.
          [](std::function<void()> work) { runOnGuiThread(QCoreApplication::instance(), std::move(work)); },
          [this] { update(); }) {
    setObjectName(QStringLiteral("PowerFlowView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(viewHeight(diagram_));
    setAccessibleName(QStringLiteral("Power flow"));
    setAccessibleDescription(qtext(diagram_.accessibilitySummary()));
    settingsObserver_ = observeOnGuiThread(settings_.settings, this, [this](const PelmoxSettings& value) {
        setTextMultiplier(multiplier(value.textScale));
    });
}

PowerFlowView::~PowerFlowView() = default;

void PowerFlowView::setInputs(PowerFlowInputs inputs) {
    if (inputs == diagram_.inputs()) return;
    diagram_ = PowerFlowDiagram(std::move(inputs), diagram_.textMultiplier());
    const QString summary = qtext(diagram_.accessibilitySummary());
    if (summary != accessibleDescription()) setAccessibleDescription(summary);
    update();
}

void PowerFlowView::setActive(bool active) {
    hostActive_ = active;
    updateConditions();
}

void PowerFlowView::setTextMultiplier(double multiplier) {
    if (multiplier == diagram_.textMultiplier()) return;
    diagram_ = PowerFlowDiagram(diagram_.inputs(), multiplier);
    setFixedHeight(viewHeight(diagram_));
    updateGeometry();
    update();
}

QSize PowerFlowView::sizeHint() const {
    return {preferredCanvasWidth + 2 * static_cast<int>(PowerFlowDiagram::horizontalPadding), viewHeight(diagram_)};
}

QSize PowerFlowView::minimumSizeHint() const { return {0, viewHeight(diagram_)}; }

void PowerFlowView::updateConditions() {
    AnimationTimeline::Conditions conditions;
    conditions.visible = isVisible();
    conditions.windowActive = isActiveWindow();
    conditions.hostActive = hostActive_;
    conditions.reduceMotion = reduceMotionOf(*this);
    if (conditions == timeline_.conditions()) return;
    timeline_.setConditions(conditions);
    update();
}

void PowerFlowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (auto* environment = HostEnvironment::of(*this)) {
        environmentObserver_ = environment->changed.connect([this] { updateConditions(); });
    }
    updateConditions();
}

void PowerFlowView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateConditions();
}

bool PowerFlowView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A window gets ActivationChange; the widgets inside it get WindowActivate and
    // WindowDeactivate.
    switch (event->type()) {
    case QEvent::ActivationChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: updateConditions(); break;
    case QEvent::PaletteChange: update(); break;
    default: break;
    }
    return handled;
}

void PowerFlowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double padding = PowerFlowDiagram::horizontalPadding;
    const double time = timeline_.time();
    const CanvasSize size{width() - 2 * padding, static_cast<double>(height())};
    const auto scene = PowerFlowScene::make(diagram_, size, time, reduceMotionOf(*this));
    const Appearance appearance = appearanceOf(*this);
    const double multiplier = diagram_.textMultiplier();
    const auto paintPart = [&](QPainter& target, PowerFlowPart part) {
        target.setRenderHint(QPainter::Antialiasing);
        target.setRenderHint(QPainter::TextAntialiasing);
        target.translate(padding, 0);
        paintPowerFlowScene(target, scene, textCache_, appearance, multiplier, time, part);
    };
    // Boxes and links that look as they did last time are kept as a picture; while they glow
    // and breathe they change every frame and are drawn directly.
    auto shapes = powerFlowShapes(scene);
    if (shapes == lastShapes_) {
        shapes_.paint(painter, {std::move(shapes), appearance, size.width}, QRectF(rect()), targetPixelRatio(painter),
                      [&](QPainter& layer) { paintPart(layer, PowerFlowPart::shapes); });
    } else {
        lastShapes_ = std::move(shapes);
        painter.save();
        paintPart(painter, PowerFlowPart::shapes);
        painter.restore();
    }
    paintPart(painter, PowerFlowPart::overlay);
}

}  // namespace pelmox
