/*
 * Lays out the hero card and recomputes it whenever something it shows changes. Display state,
 * power state, settings, sandbox values and resizes lead to evaluate(), which fills the header,
 * splits the width into columns, runs the hero model and derives the heights, the wireless
 * placement and the canvas's key from it. The dashboard's activity goes straight to the canvas.
 * Painting comes later, when the canvas calls the drawer, which reads the same model again.
 */
#include "Views/Hero/DashboardHeroView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "Models/Settings/SandboxConfig.h"
#include "ViewModels/Dashboard/CardBodyValues.h"
#include "ViewModels/Hero/HeroDeviceText.h"
#include "ViewModels/Hero/HeroHeaderContent.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Hero/HeroHeaderView.h"
#include "Views/Hero/WirelessClusterView.h"
#include "Views/Shared/ContainerBorder.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {
namespace {

// Rounds up so that a fractional size is not cut short: 10.2 points become 11.
int whole(double points) { return static_cast<int>(std::ceil(points)); }

}  // namespace

// The model is built from the moved-in sources_, not from the parameter, which relies on sources_
// being declared before model_.
DashboardHeroView::DashboardHeroView(Sources sources, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)), model_(sources_.constants, sources_.bluetoothBatteries) {
    setObjectName(QStringLiteral("DashboardHero"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(whole(heroHorizontalPadding), whole(heroVerticalPadding), whole(heroHorizontalPadding),
                            whole(heroVerticalPadding));
    row->setSpacing(whole(heroColumnSpacing));
    header_ = new HeroHeaderView(this);
    row->addWidget(header_, 0, Qt::AlignTop | Qt::AlignLeft);

    canvasColumn_ = new QWidget(this);
    auto* column = new QVBoxLayout(canvasColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    // The canvas works on the model's own pulse store: drawing records pulses there and the canvas
    // replays them.
    canvas_ = new HeroCanvasView(model_.pulseJobs(), canvasColumn_);
    column->addWidget(canvas_);
    wireless_ = new WirelessClusterView(canvasColumn_);
    column->addWidget(wireless_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    ContainerBorder::attach(*canvasColumn_, 8, withOpacity(SystemColors::secondary(), 0.6), 1);
    row->addWidget(canvasColumn_, 1);

    PowerViewModel& vm = sources_.viewModel;
    // evaluate() reads this held copy rather than the signal, so the current state is stored
    // before the first run.
    display_.publish(vm.displayState.get());
    observers_.push_back(observeOnGuiThread(vm.displayState, this, [this](const DisplayState& state) {
        display_.publish(state);
        evaluate();
    }));
    observers_.push_back(observeOnGuiThread(vm.currentState, this, [this](const auto&) { evaluate(); }));
    observers_.push_back(observeOnGuiThread(sources_.settings.settings, this, [this](const auto&) { evaluate(); }));
    observers_.push_back(observeOnGuiThread(vm.dashboardActive, this, [this](bool active) {
        canvas_->setDashboardActive(active);
    }));
    if (sources_.sandbox) {
        observers_.push_back(sources_.sandbox->subscribe([this](const SandboxConfig::Values&) {
            // Passed on to the GUI thread, because evaluate() changes widgets.
            runOnGuiThread(this, [this] { evaluate(); });
        }));
    }
    canvas_->setDashboardActive(vm.dashboardActive.get());
    evaluate();
}

DashboardHeroView::~DashboardHeroView() { observers_.clear(); }

MacModel DashboardHeroView::activeMacModel() const {
    // An empty function counts as an unknown Mac, and a null sandbox as default sandbox values.
    const MacModel detected = sources_.detectedModel ? sources_.detectedModel() : MacModel::unknown;
    const SandboxConfig::Values sandbox = sources_.sandbox ? sources_.sandbox->values() : SandboxConfig::Values{};
    return HistoricalChartCardValues::activeMacModel(sandbox, detected);
}

void DashboardHeroView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    evaluate();
}

void DashboardHeroView::evaluate() {
    // A change of the minimum height below resizes the card, which evaluates again.
    if (evaluating_) return;
    evaluating_ = true;
    const PowerViewModel& vm = sources_.viewModel;
    const DisplayState& ds = *display_.state;
    const std::optional<PowerState> state = vm.currentState.get();
    // Holds the snapshot for the whole evaluation, since settings below is a reference into it.
    const auto settingsHeld = sources_.settings.settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    const MacModel macModel = activeMacModel();
    const bool reduceMotion = reduceMotionOf(*this);

    // The content goes in before cardsWidth() is asked, as the column split depends on the width
    // of the cards just set.
    header_->setContent(heroHeaderContent(ds, state, macModel, sources_.chipName), settings.colorBlindMode);
    const HeroColumns columns =
        heroColumns(std::max(0.0, width() - 2 * heroHorizontalPadding), header_->cardsWidth());
    header_->fitCards(whole(columns.header));
    // Has to run before the model's rows, estimates and adapter transition are read for the
    // heights, the layout and the key.
    const HeroEvaluation evaluation =
        model_.evaluate({ds, state, macModel, columns.canvas, canvas_->now(), reduceMotion});
    heights_ = heroHeights(model_.rowEstimate(), model_.hasDisplayHub(), model_.rows().size(), macModel,
                           model_.constants());
    const HeroLayoutKind layout = chooseHeroLayout(model_.rows(), evaluation.power, columns.canvas, evaluation.overflows);
    contentHeight_ = heroContentHeight(heights_, evaluation.overflows, layout);
    // The header's cards stacked on a narrow card may need more than the picture.
    const double tallest = std::max({heights_.minimum, contentHeight_, static_cast<double>(header_->minimumSizeHint().height())});
    setMinimumHeight(whole(tallest + 2 * heroVerticalPadding));

    header_->setFixedWidth(std::max(0, whole(columns.header)));
    canvasColumn_->setMaximumWidth(std::max(0, whole(columns.canvas)));
    canvas_->setFixedHeight(whole(contentHeight_));
    // The new minimum may not have reached the widget's size yet. With tallest at 300 and only 250
    // available inside the padding, the wireless devices are placed for 300.
    const double offered = std::max(tallest, height() - 2 * heroVerticalPadding);
    wireless_->show(wirelessPlacement(model_.wirelessNodes().size(), contentHeight_, offered, model_.constants()),
                    model_.wirelessNodes());

    // Comes before setPicture(), which may draw a trial pass with the shift's target to judge
    // whether the picture changed. No value leaves the current shift alone.
    if (evaluation.shift) canvas_->setShift(*evaluation.shift);
    // With an equal key and the same Mac model the canvas skips the redraw, so whatever changes
    // the picture has to show in the key. Appearance, motion and time are filled in by the canvas
    // when it paints.
    TopologyCanvasKey key;
    key.display = display_;
    key.state = state;
    key.settings = settings;
    key.fingerprint = model_.fingerprint();
    key.adapterTarget = model_.adapterTransition().target();
    key.adapterStart = model_.adapterTransition().start();
    canvas_->setPicture(key, macModel, drawer());
    canvas_->setAccessibleDescription(
        QString::fromStdString(topologyAccessibilityValue(model_.rows().size(), state, ds)));
    evaluating_ = false;
}

HeroCanvasView::Drawer DashboardHeroView::drawer() {
    // Called after evaluate() has returned, for trial passes as well as real ones. Rows, geometry
    // and power state are read at that moment, while the display state comes from the frame; the
    // captured pointer means it must not be called once this view is gone.
    return [this](HeroFrame& frame, CanvasSize size, double t, double dx) {
        const std::optional<PowerState> state = sources_.viewModel.currentState.get();
        const HeroPowerFlags power =
            heroPowerFlags(adapterShouldBeVisible(state, frame.display.phase), model_.rows(),
                           frame.display.connectionType, chargingPortOf(frame.display));
        drawHeroPicture(frame,
                        {.rows = model_.rows(),
                         .size = size,
                         .dx = dx,
                         .power = power,
                         .geometry = model_.geometry(),
                         .state = state,
                         .adapter = model_.adapterTransition(),
                         .t = t,
                         .constants = model_.constants()});
    };
}

}  // namespace pelmox
