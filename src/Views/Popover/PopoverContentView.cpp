#include "Views/Popover/PopoverContentView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "Views/Shared/QtMainQueue.h"
#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/ScreenInfo.h"
#include "Utilities/RepeatingTicker.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/PowerViewModel/RefreshCoalescer.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "ViewModels/Shared/WindowLoads.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Popover/PopoverSections.h"
#include "Views/Shared/CollapsibleSection.h"
#include "Views/Shared/FocusOrder.h"
#include "Views/Shared/FooterButtons.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/TimeScaleSelector.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TooltipOverlay.h"

namespace pelmox {
namespace {

constexpr char carbonTip[] =
    "Estimated CO₂ produced by the electricity used to charge your Mac today, based on your "
    "region's power grid.";

// The hairline between the scrolling sections and the rows below them, across the full width.
class Separator final : public QWidget {
  public:
    explicit Separator(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width(), 0.5),
                         resolvedColor(SystemColors::primary(), appearanceOf(*this), 0.14));
    }
};

// `child` inside a box with the given margins.
QWidget* padded(QWidget* child, QWidget* parent, QMargins margins) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(child);
    return box;
}

// The row of the time window that the history sections share, centred.
QWidget* timeScaleRow(QWidget* parent, TimeScaleSelector* selector) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    const int side = 16 + PopoverContentView::horizontalPadding;
    layout->setContentsMargins(side, 10, side, 12);
    layout->addStretch(1);
    layout->addWidget(selector);
    layout->addStretch(1);
    return row;
}

void quitApplication() {
    // The application's own quit, so leaving goes through its termination path.
    if (auto* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

// Re-measures the popover when the list's layout changes (a section folds or unfolds).
class LayoutWatcher final : public QObject {
  public:
    LayoutWatcher(QObject* parent, std::function<void()> changed)
        : QObject(parent), changed_(std::move(changed)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            QMetaObject::invokeMethod(this, [this] { changed_(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> changed_;
};

}  // namespace

PopoverContentView::PopoverContentView(const PopoverEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment),
      lastTimeScale_(environment.settings.settings.snapshot()->historyTimeScale) {
    setObjectName(QStringLiteral("PopoverContentView"));
    context_ = std::make_unique<PopoverSectionContext>(environment_, state_,
                                                       [this] { requestRefresh(); });
    const PopoverServices& services = environment_.services;
    mainQueue_ = services.mainQueue ? services.mainQueue : std::make_shared<QtMainQueue>();
    coalescer_ = std::make_unique<RefreshCoalescer>(
        [queue = mainQueue_](std::function<void()> work) { queue->post(std::move(work)); },
        [this] { refresh(); });
    processEnergyTicker_ = std::make_unique<RepeatingTicker>(mainQueue_, services.clock);
    for (PopoverSection section : allCases<PopoverSection>()) {
        available_[section] = static_cast<bool>(makeSectionWidgets(section, *context_).content);
    }

    // The popover's whole content follows the text-scale setting.
    host_ = new HostEnvironment(*this, dynamicTypeSize(environment_.settings.settings.snapshot()->textScale));
    faceLayout_ = new QVBoxLayout(this);
    faceLayout_->setContentsMargins(0, 0, 0, 0);
    faceLayout_->setSpacing(0);
    // The popover's tips draw above all of its content.
    new TooltipOverlay(*this, environment_.tooltips);
    showFace(false);

    PowerViewModel& viewModel = environment_.viewModel;
    const auto onChange = [this](const auto&) { requestRefresh(); };
    observers_.push_back(observeOnGuiThread(viewModel.displayState, this, onChange));
    observers_.push_back(observeOnGuiThread(viewModel.currentState, this, onChange));
    observers_.push_back(observeOnGuiThread(viewModel.uiActive, this, onChange));  // the diagram's motion
    observers_.push_back(observeOnGuiThread(viewModel.processEnergyCache, this, onChange));
    observers_.push_back(observeOnGuiThread(viewModel.aiEnergyCache, this, onChange));
    // The history charts and whether a week or a month has a day of history yet.
    observers_.push_back(observeOnGuiThread(viewModel.historicalCache, this, onChange));
    observers_.push_back(observeOnGuiThread(viewModel.historicalCoverageCache, this, onChange));
    observers_.push_back(observeOnGuiThread(viewModel.oldestHistoryDate, this, onChange));
    observers_.push_back(observeOnGuiThread(
        environment_.settings.settings, this,
        [this](const PelmoxSettings& settings) { handleSettings(settings); }));
    observers_.push_back(observeOnGuiThread(viewModel.popoverVisible, this,
                                            [this](bool visible) { handlePopoverVisible(visible); }));
    if (environment_.deps) {
        observers_.push_back(observeOnGuiThread(
            environment_.deps->scrollResetToken, this, [this](const UUID&) {
                if (scrollArea_) scrollArea_->verticalScrollBar()->setValue(0);
            }));
    }
    observers_.push_back(environment_.notifications.addObserver(
        pelmoxOpenSettings, [this](const Notification& note) {
            runOnGuiThread(this, [this, payload = note.payload] {
                // Only a string under "scrollTo" names a section; anything else opens the top.
                std::optional<std::string> target;
                if (payload.is_object()) {
                    const auto found = payload.find("scrollTo");
                    if (found != payload.end() && found->is_string()) target = found->get<std::string>();
                }
                openSettings(std::move(target));
            });
        }));
}

PopoverContentView::~PopoverContentView() {
    observers_.clear();
    coalescer_.reset();
    processEnergyTicker_.reset();
    alive_.reset();
}

CollapsibleSection* PopoverContentView::section(PopoverSection section) const {
    const auto found = sections_.find(section);
    return found == sections_.end() ? nullptr : found->second.data();
}

double PopoverContentView::maximumHeight() const {
    const auto& screen = environment_.services.screen;
    return popoverMaximumHeight(screen ? screen->visibleHeight() : std::nullopt);
}

void PopoverContentView::openSettings(std::optional<std::string> scrollTarget) {
    settingsScrollTarget_ = std::move(scrollTarget);
    // Already open: the panel scrolls to a new target itself and keeps its state.
    if (showSettings_) return;
    showFace(true);
    environment_.notifications.post(pelmoxPopoverSettingsVisibilityChanged, {{"visible", true}});
}

void PopoverContentView::closeSettings() {
    if (!showSettings_) return;
    showFace(false);
    environment_.notifications.post(pelmoxPopoverSettingsVisibilityChanged, {{"visible", false}});
}

void PopoverContentView::showFace(bool settings) {
    const int maxHeight = static_cast<int>(std::floor(maximumHeight()));
    if (settingsPanel_) {
        faceLayout_->removeWidget(settingsPanel_);
        settingsPanel_->hide();
        settingsPanel_->deleteLater();
    }
    showSettings_ = settings;
    if (settings) {
        if (mainContent_) {
            disappear();
            faceLayout_->removeWidget(mainContent_);
            mainContent_->hide();
            mainContent_->deleteLater();
            sections_.clear();
            plan_ = {};
        }
        settingsPanel_ = makeSettingsPanel(*context_, settingsScrollTarget_,
                                           [this] { QMetaObject::invokeMethod(this, [this] { closeSettings(); }, Qt::QueuedConnection); });
        settingsPanel_->setParent(this);
        settingsPanel_->setMaximumHeight(maxHeight);
        faceLayout_->setContentsMargins(0, 0, 0, 0);
        faceLayout_->addWidget(settingsPanel_);
        settingsPanel_->show();
        setFixedWidth(settingsWidth);
        setMaximumHeight(maxHeight);
        setMinimumHeight(0);
    } else {
        mainContent_ = makeMainContent();
        faceLayout_->setContentsMargins(0, verticalPadding, 0, verticalPadding);
        faceLayout_->addWidget(mainContent_);
        mainContent_->show();
        setFixedWidth(normalWidth + 2 * horizontalPadding);
        refresh();
        // What was built before it joined this window sized its text without the window's scale.
        refreshScaledFonts(*mainContent_);
        if (!isVisible()) updateHeight();
        appear();
    }
    updateGeometry();
}

QWidget* PopoverContentView::makeMainContent() {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("PopoverMainContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    scrollArea_ = new QScrollArea(content);
    scrollArea_->setObjectName(QStringLiteral("PopoverScrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list scrolls (wheel, keys, focus) without an indicator: the popover grows with its
    // content up to its greatest height, so a scroll bar would only ever take width.
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own: Tab goes to the controls in it, the keyboard scroll handler scrolls.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setWidget(makeSectionList(scrollArea_));
    // The list shows the popover's own surface: neither it (which setWidget makes fill itself)
    // nor the viewport paints a background, so the moving diagram in it can lay a kept picture
    // of that surface under itself and repaint alone.
    scrollArea_->widget()->setAutoFillBackground(false);
    scrollArea_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scrollArea_);

    layout->addWidget(new Separator(content));
    LiveSettings& settings = environment_.settings;
    timeScale_ = new TimeScaleSelector(TimeScaleSelector::settingsBinding(settings));
    layout->addWidget(timeScaleRow(content, timeScale_));
    auto* footer = new FooterButtons(
        {[this] {
             // After the click is handled: the footer goes with the normal face.
             QMetaObject::invokeMethod(this, [this] { openSettings(std::nullopt); },
                                       Qt::QueuedConnection);
         },
         [&notifications = environment_.notifications] { notifications.post(pelmoxOpenDashboard); },
         quitApplication},
        content);
    const int side = 16 + horizontalPadding;
    layout->addWidget(padded(footer, content, {side, 0, side, 0}));
    return content;
}

QWidget* PopoverContentView::makeSectionList(QWidget* parent) {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("PopoverSectionList"));
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    const int side = horizontalPadding;
    if (auto* dial = makeHeadBlock(PopoverHeadBlock::powerDial, *context_)) {
        list->addWidget(padded(dial, body, {side, 0, side, 0}));
    }
    if (auto* flow = makeHeadBlock(PopoverHeadBlock::powerFlowInline, *context_)) {
        list->addWidget(padded(flow, body, {side, 0, side, 0}));
    }
    if (auto* details = makeHeadBlock(PopoverHeadBlock::details, *context_)) {
        list->addWidget(padded(details, body, {side + 16, 6, side + 16, 14}));
    }
    sectionsLayout_ = new QVBoxLayout;
    sectionsLayout_->setSpacing(0);
    sectionsLayout_->setContentsMargins(0, 0, 0, 0);
    list->addLayout(sectionsLayout_);
    list->addStretch(1);
    listBody_ = body;
    body->installEventFilter(new LayoutWatcher(body, [this] { scheduleHeightUpdate(); }));
    return body;
}

void PopoverContentView::requestRefresh() { coalescer_->request(); }

void PopoverContentView::refresh() {
    if (!mainContent_) return;
    const auto settingsHeld = environment_.settings.settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    const PopoverPlanFacts facts = PopoverPlanFacts::from(environment_.viewModel, settings);
    applyPlan(planPopoverSections(facts, [this](PopoverSection section) { return available_[section]; }));
    context_->refreshed.emit();
    // Before the popover is first shown nothing waits to be shown: its height is known at once.
    if (isVisible()) {
        scheduleHeightUpdate();
    } else {
        updateHeight();
    }
}

void PopoverContentView::applyPlan(const PopoverSectionPlan& plan) {
    // Sections that leave the plan go; those that stay keep their widgets (and what the user
    // set in them) and only change place and shading.
    for (auto it = sections_.begin(); it != sections_.end();) {
        const bool kept = std::any_of(plan.sections.begin(), plan.sections.end(),
                                      [&](const PlannedSection& planned) { return planned.section == it->first; });
        if (kept && it->second) {
            ++it;
            continue;
        }
        if (it->second) {
            sectionsLayout_->removeWidget(it->second);
            delete it->second.data();
        }
        it = sections_.erase(it);
    }
    int index = 0;
    for (const PlannedSection& planned : plan.sections) {
        CollapsibleSection* widget = section(planned.section);
        if (!widget) {
            widget = makeSection(planned);
            sections_[planned.section] = widget;
        } else {
            widget->setZebra(planned.zebra);
        }
        if (sectionsLayout_->indexOf(widget) != index) {
            sectionsLayout_->removeWidget(widget);
            sectionsLayout_->insertWidget(index, widget);
        }
        ++index;
    }
    if (plan.carbonLine) {
        const QString text = QString::fromStdString(
            environment_.viewModel.displayState.get().carbonFootprintText.value_or(""));
        if (!carbonLine_) {
            auto* label = new TokenLabel(SystemColors::primary());
            label->setObjectName(QStringLiteral("PopoverCarbonLine"));
            label->setOpacity(0.5);
            label->setWordWrap(true);
            setScaledFont(*label, {11});
            infoTip(*label, QString::fromUtf8(carbonTip));
            const int side = 16 + horizontalPadding;
            carbonLine_ = padded(label, listBody_, {side, 2, side, 2});
        }
        if (sectionsLayout_->indexOf(carbonLine_) != index) {
            sectionsLayout_->removeWidget(carbonLine_);
            sectionsLayout_->insertWidget(index, carbonLine_);
        }
        carbonLine_->findChild<TokenLabel*>()->setText(text);
    } else if (carbonLine_) {
        sectionsLayout_->removeWidget(carbonLine_);
        delete carbonLine_.data();
    }
    plan_ = plan;
}

CollapsibleSection* PopoverContentView::makeSection(const PlannedSection& planned) {
    SectionWidgets widgets = makeSectionWidgets(planned.section, *context_);
    QWidget* accessory = widgets.accessory ? widgets.accessory() : nullptr;
    auto* widget = new CollapsibleSection(
        {std::string(planned.title), std::string(rawValue(planned.section)), planned.zebra},
        environment_.settings, std::move(widgets.content), accessory, listBody_);
    widget->setObjectName(QString::fromLatin1("PopoverSection_") +
                          QString::fromStdString(std::string(rawValue(planned.section))));
    return widget;
}

void PopoverContentView::scheduleHeightUpdate() {
    if (heightUpdatePending_) return;
    heightUpdatePending_ = true;
    // Queued behind the deferred showing of the widgets a refresh just added, so the list is
    // measured as it will be drawn, never in between.
    QMetaObject::invokeMethod(this, [this] { updateHeight(); }, Qt::QueuedConnection);
}

int PopoverContentView::listHeight() const {
    const int width = normalWidth + 2 * horizontalPadding;
    return listBody_->hasHeightForWidth() ? listBody_->heightForWidth(width) : listBody_->sizeHint().height();
}

int PopoverContentView::heightBesideList() const {
    const int width = normalWidth + 2 * horizontalPadding;
    QLayout* layout = mainContent_->layout();
    int height = 0;
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem* item = layout->itemAt(index);
        if (item->widget() == scrollArea_ || item->isEmpty()) continue;
        height += item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }
    return height;
}

void PopoverContentView::updateHeight() {
    heightUpdatePending_ = false;
    if (!mainContent_ || !scrollArea_ || !listBody_) return;
    const int maxHeight = static_cast<int>(std::floor(maximumHeight()));
    // The whole list while it fits; the rest scrolls once the popover is as tall as it may be.
    const int available = std::max(0, maxHeight - 2 * verticalPadding - heightBesideList());
    const int height = std::min(listHeight(), available);
    if (scrollArea_->minimumHeight() != height || scrollArea_->maximumHeight() != height) {
        scrollArea_->setFixedHeight(height);
    }
    setMaximumHeight(maxHeight);
    updateGeometry();
    tabStopsStale_ = true;
}

const std::vector<QPointer<QWidget>>& PopoverContentView::tabStops() const {
    if (tabStopsStale_) findTabStops();
    return tabStops_;
}

void PopoverContentView::findTabStops() const {
    // Reading order: the list's controls from the top, then the time-scale row, then the footer.
    // (Positions in the list, not in the popover: the list may be scrolled.)
    tabStopsStale_ = false;
    tabStops_.clear();
    if (!mainContent_ || !listBody_) return;
    for (QWidget* stop : tabStopsInReadingOrder(*listBody_)) tabStops_.emplace_back(stop);
    for (QWidget* stop : tabStopsInReadingOrder(*mainContent_)) {
        if (!listBody_->isAncestorOf(stop)) tabStops_.emplace_back(stop);
    }
}

bool PopoverContentView::focusNextPrevChild(bool next) {
    return moveKeyboardFocus(next) || QWidget::focusNextPrevChild(next);
}

bool PopoverContentView::moveKeyboardFocus(bool next) {
    // The settings panel keeps the order Qt gives it.
    if (showSettings_) return false;
    std::vector<QWidget*> stops;
    for (const auto& stop : tabStops()) {
        if (stop && stop->isEnabled() && stop->isVisibleTo(this)) stops.push_back(stop);
    }
    if (!moveFocusAmong(stops, next)) return false;
    // A control out of sight in the list comes into view.
    if (scrollArea_ && listBody_->isAncestorOf(QApplication::focusWidget())) {
        scrollArea_->ensureWidgetVisible(QApplication::focusWidget());
    }
    return true;
}

void PopoverContentView::handleSettings(const PelmoxSettings& settings) {
    host_->setDynamicTypeSize(dynamicTypeSize(settings.textScale));
    // A window chosen elsewhere (the dashboard) shows here too.
    if (timeScale_ && timeScale_->shownSelection() != settings.historyTimeScale) timeScale_->refresh();
    if (settings.historyTimeScale != lastTimeScale_) {
        lastTimeScale_ = settings.historyTimeScale;
        // The energy follows the newly chosen window.
        if (mainContent_) startProcessEnergyRefresh();
    }
    requestRefresh();
}

void PopoverContentView::handlePopoverVisible(bool visible) {
    if (!mainContent_) return;
    if (visible) {
        startProcessEnergyRefresh();
    } else {
        stopProcessEnergyRefresh();
    }
}

void PopoverContentView::appear() {
    loadCapacityLogOnce();
    loadLifetimeEnergyOnce();
    startProcessEnergyRefresh();
}

void PopoverContentView::disappear() { stopProcessEnergyRefresh(); }

void PopoverContentView::startProcessEnergyRefresh() {
    stopProcessEnergyRefresh();
    PowerViewModel& viewModel = environment_.viewModel;
    if (!viewModel.popoverVisible.get()) return;
    const HistoryTimeScale scale = environment_.settings.settings.snapshot()->historyTimeScale;
    refreshScale_ = scale;
    startEnergyRefresh(*processEnergyTicker_, viewModel, scale, processEnergyRefreshInterval);
}

void PopoverContentView::stopProcessEnergyRefresh() {
    processEnergyTicker_->stop();
    refreshScale_.reset();
}

void PopoverContentView::loadCapacityLogOnce() {
    if (state_.capacityLog.empty()) loadCapacityLog();
}

void PopoverContentView::loadCapacityLog() {
    loadCapacityLogInBackground(environment_.viewModel, environment_.services.background.get(), mainQueue_,
                                [this, alive = std::weak_ptr(alive_)](std::vector<CapacityLogEntry> log) {
                                    // The view may be gone by the time the store answers.
                                    if (!alive.lock()) return;
                                    state_.capacityLog = std::move(log);
                                    requestRefresh();
                                });
}

void PopoverContentView::loadLifetimeEnergyOnce() {
    PowerViewModel& viewModel = environment_.viewModel;
    if (viewModel.displayState.get().lifetimeEnergy_Wh) return;
    // The view model keeps the value and publishes it with its next display state.
    viewModel.loadLifetimeComponentEnergy([](double) {});
}

}  // namespace pelmox
