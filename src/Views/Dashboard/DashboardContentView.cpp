/*
 * Assembles the dashboard window's content and keeps it in step with its model. The constructor
 * makes the model, then the widgets, then the observers that turn model signals into cards, sheets
 * and the sandbox panel. Closing a settings sheet goes round through the model: the sheet asks the
 * model to close, and the resulting signal takes the sheet away. Sheets are presented only while
 * the view is visible, so showEvent asks again for those requested in the meantime.
 */
#include "Views/Dashboard/DashboardContentView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "Views/Shared/KeptScrollBar.h"
#include "Views/Shared/QtMainQueue.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Dashboard/DashboardBackdrop.h"
#include "Views/Dashboard/DashboardCardBodies.h"
#include "Views/Dashboard/DashboardGridView.h"
#include "Views/Dashboard/HabitDetailsSheet.h"
#include "Views/Dashboard/SandboxPanelView.h"
#include "Views/Shared/TrailingSlide.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TooltipOverlay.h"

namespace pelmox {
namespace {

namespace Chrome = DashboardChrome;

// Drops the fraction: 12.5 becomes 12.
int whole(double points) { return static_cast<int>(points); }

}  // namespace

// The order of the steps matters: makeScrollContent hands model_ and bodies_ to the grid, and the
// observers use grid_ and host_. The environment is a struct of references, so the copy kept here
// still refers to the caller's objects, which must outlive the view.
DashboardContentView::DashboardContentView(DashboardEnvironment environment, QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      bodies_(environment.services.cardBodies ? environment.services.cardBodies : DashboardCardBodies::standard()) {
    setObjectName(QStringLiteral("DashboardContentView"));
    const DashboardServices& services = environment_.services;
    model_ = std::make_unique<DashboardContentModel>(DashboardContentModel::Environment{
        environment_.viewModel, environment_.settings, environment_.notifications, environment_.devMode,
        services.mainQueue ? services.mainQueue : std::make_shared<QtMainQueue>(), services.background,
        services.clock});
    host_ = new HostEnvironment(*this, dynamicTypeSize(environment_.settings.settings.snapshot()->textScale));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* backdrop = new DashboardBackdropView(this);
    auto* column = new QVBoxLayout(backdrop);
    column->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new QScrollArea(backdrop);
    scrollArea_->setObjectName(QStringLiteral("DashboardScrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setVerticalScrollBar(new KeptScrollBar(Qt::Vertical));
    // The content takes the viewport's width, which is why the horizontal bar can stay off.
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea_->setAutoFillBackground(false);
    scrollArea_->viewport()->setAutoFillBackground(false);
    scrollArea_->setWidget(makeScrollContent());
    // Set after setWidget, which fills the content's background: the dots show through.
    scrollArea_->widget()->setAutoFillBackground(false);
    column->addWidget(scrollArea_);
    row->addWidget(backdrop, 1);
    // The tips draw above the whole content.
    new TooltipOverlay(*this, environment_.tooltips);

    observers_.push_back(observeOnGuiThread(model_->orderedCards, this, [this](const std::vector<DashboardGridItem>& cards) {
        grid_->setCards(cards);
    }));
    observers_.push_back(observeOnGuiThread(model_->showSettings, this, [this](bool shown) { presentSettings(shown); }));
    observers_.push_back(observeOnGuiThread(model_->showHabitDetails, this,
                                            [this](bool shown) { presentHabitDetails(shown); }));
    // The signal's value is ignored and serves as a trigger only; the model decides whether the
    // panel is shown.
    observers_.push_back(observeOnGuiThread(model_->showSandbox, this, [this](bool) {
        showSandboxPanel(model_->sandboxPanelShown());
    }));
    observers_.push_back(observeOnGuiThread(environment_.settings.settings, this, [this](const PelmoxSettings& settings) {
        host_->setDynamicTypeSize(dynamicTypeSize(settings.textScale));
    }));
}

// Observers end first so that no signal reaches a view being torn down. The sheets are children of
// the window, not of this view, so they are deleted here, while the model their callbacks point to
// still exists. If the window destroyed them earlier, the QPointers are null.
DashboardContentView::~DashboardContentView() {
    observers_.clear();
    if (settingsSheet_) delete settingsSheet_.data();
    if (habitDetailsSheet_) delete habitDetailsSheet_.data();
}

// Sets hero_ and grid_ on the way and returns the widget for the scroll area to own.
QWidget* DashboardContentView::makeScrollContent() {
    auto* content = new QWidget(scrollArea_);
    content->setObjectName(QStringLiteral("DashboardScrollContent"));
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (environment_.services.makeHero) {
        hero_ = environment_.services.makeHero(environment_);
    }
    // Checked apart from the factory, which may itself return null. Without a hero the divider is
    // left out too.
    if (hero_) {
        hero_->setParent(content);
        stack->addWidget(hero_);
        stack->addSpacing(whole(Chrome::heroBottomPadding));
        stack->addWidget(new DashboardDivider(content));
    }
    grid_ = new DashboardGridView(environment_, *model_, *bodies_, content);
    stack->addWidget(grid_);
    // Keeps hero and grid at the top when they are shorter than the viewport.
    stack->addStretch(1);
    return content;
}

QDialog* DashboardContentView::settingsSheet() const { return settingsSheet_.data(); }

QDialog* DashboardContentView::habitDetailsSheet() const { return habitDetailsSheet_.data(); }

QSize DashboardContentView::viewportSize() const { return scrollArea_->viewport()->size(); }

void DashboardContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored. They
    // are skipped here and in hideEvent, so appear and disappear follow only the application's own
    // showing and hiding.
    if (event->spontaneous()) return;
    model_->appear();
    model_->gridAppear();
    // Catches up on a request made while the view was hidden, and brings back a sheet that
    // hideEvent put away.
    if (model_->showSettings.get()) presentSettings(true);
    if (model_->showHabitDetails.get()) presentHabitDetails(true);
}

void DashboardContentView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    model_->disappear();
    // The sheet belongs to the window: it comes back with it while it is still asked for.
    if (settingsSheet_) settingsSheet_->hide();
    // Only hidden, not closed: QDialog does not emit finished for hide(), so the request in the
    // model stays set and showEvent finds the same sheet again.
    if (habitDetailsSheet_) habitDetailsSheet_->hide();
}

// Reached from the signal and from showEvent, so it may be called with true while a sheet exists;
// that sheet is shown again and no second one is made.
void DashboardContentView::presentSettings(bool presented) {
    if (!presented) {
        if (settingsSheet_) {
            settingsSheet_->hide();
            // Deferred because the request to close can come from the sheet's own finished signal
            // or from its panel, and deleting at once would destroy the object still running that
            // code.
            settingsSheet_->deleteLater();
        }
        return;
    }
    // Nothing is lost here: the model keeps the request and showEvent repeats it.
    if (!isVisible()) return;
    if (settingsSheet_) {
        settingsSheet_->show();
        return;
    }
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("DashboardSettingsSheet"));
    sheet->setWindowTitle(QStringLiteral("Settings"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumSize(whole(Chrome::sheetMinimumWidth), whole(Chrome::sheetMinimumHeight));
    sheet->resize(whole(Chrome::sheetIdealWidth), whole(Chrome::sheetIdealHeight));
    // A dialog is a window of its own and does not inherit its parent's palette, so the palette is
    // copied when the sheet is made.
    sheet->setPalette(window()->palette());
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    const DashboardServices& services = environment_.services;
    if (services.makeSettingsPanel) {
        layout->addWidget(services.makeSettingsPanel({environment_.settings, &environment_.devMode,
                                                      environment_.notifications, services.settingsPanel,
                                                      services.mainQueue, model_->pendingSettingsScrollTarget.get(),
                                                      [model = model_.get()] { model->closeSettings(); }},
                                                     sheet));
    }
    new HostEnvironment(*sheet, host_->dynamicTypeSize());
    // Escape and the window's close button close it as its own back control does.
    connect(sheet, &QDialog::finished, this, [model = model_.get()] { model->closeSettings(); });
    settingsSheet_ = sheet;
    // Unlike exec(), open() returns at once and runs no nested event loop. The pointer is stored
    // first, so anything triggered by opening already finds the sheet.
    sheet->open();
}

// Follows the same course as presentSettings: hide and delete later, wait while invisible, reuse,
// or build.
void DashboardContentView::presentHabitDetails(bool presented) {
    if (!presented) {
        if (habitDetailsSheet_) {
            habitDetailsSheet_->hide();
            habitDetailsSheet_->deleteLater();
        }
        return;
    }
    if (!isVisible()) return;
    if (habitDetailsSheet_) {
        habitDetailsSheet_->show();
        return;
    }
    // Built from the grade as it is now; the sheet keeps no state of its own.
    const DisplayState& display = environment_.viewModel.displayState.get();
    // A missing score is passed as an empty string.
    auto* sheet = new HabitDetailsSheet({display.habitScore.value_or(std::string()), display.habitScoreFactors,
                                         display.habitScoreColor},
                                        [model = model_.get()] { model->closeHabitDetails(); }, window());
    sheet->setPalette(window()->palette());
    new HostEnvironment(*sheet, host_->dynamicTypeSize());
    habitDetailsSheet_ = sheet;
    sheet->open();
}

void DashboardContentView::showSandboxPanel(bool shown) {
    // sandboxPanel_ is set exactly while the panel is wanted, so a repeated request ends here.
    if (shown == static_cast<bool>(sandboxPanel_)) return;
    if (!shown) {
        // Cleared before the slide starts, so the panel counts as gone while it is still moving
        // out.
        sandboxPanel_ = nullptr;
        // A weak copy for the callback: if the slide is destroyed before the movement ends, it
        // reads null and nothing is deleted twice.
        const QPointer<TrailingSlide> slide = sandboxSlide_;
        sandboxSlide_->slideOut([slide] {
            if (slide) slide->deleteLater();
        });
        return;
    }
    // A panel still moving out turns back.
    if (!sandboxSlide_ || sandboxSlide_->shown() == 0 || !sandboxSlide_->animation()) {
        // A slide is reused only while part of it is visible and its animation still runs. At
        // shown() 0, or with no animation left, it counts as gone and a new one is made with a new
        // panel.
        const std::shared_ptr<SandboxConfig>& config = environment_.services.sandbox;
        auto* panel = new SandboxPanelView(config ? config : SandboxConfig::shared());
        sandboxSlide_ = new TrailingSlide(panel, DashboardSandboxPanelStyle::slideSeconds, this);
        sandboxSlide_->setObjectName(QStringLiteral("SandboxPanelSlide"));
        // The cast relies on the constructor having installed a QHBoxLayout. The slide goes after
        // the backdrop, whose stretch factor makes it give up the width the slide needs.
        static_cast<QHBoxLayout*>(layout())->addWidget(sandboxSlide_);
        sandboxSlide_->show();
    }
    sandboxPanel_ = &sandboxSlide_->child();
    sandboxSlide_->slideIn();
}

}  // namespace pelmox
