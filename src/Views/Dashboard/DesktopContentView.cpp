/*
 * Lays out the dashboard's content: a scroll area with an optional hero above the card grid, a
 * sandbox panel beside it on request, and a settings dialog over the window. The view owns the
 * content model, and observers pass the model's cards to the grid and its two flags to
 * presentSettings() and showSandboxPanel(). Actions go the other way: a sheet that closes calls
 * closeSettings() on the model, and it is taken down when showSettings turns false. Showing and
 * hiding the view tells the model that it appears or disappears, except when the window system
 * caused the event.
 */
#include "Views/Dashboard/DesktopContentView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "App/Qt/QtMainQueue.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "Views/Dashboard/DashboardBackdrop.h"
#include "Views/Dashboard/DashboardCardBodies.h"
#include "Views/Dashboard/DashboardGridView.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Settings/SettingsPanelStandIn.h"
#include "Views/Shared/GuiThread.h"
#include "Views/Shared/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TooltipOverlay.h"

namespace pelmox {
namespace {

namespace Chrome = DashboardChrome;

// Drops the fraction and does not round: 12.9 becomes 12.
int whole(double points) { return static_cast<int>(points); }

// Stands where the developer's sandbox panel goes until it is built.
QWidget* makeSandboxPanelStandIn(QWidget* parent) {
    auto* panel = new DashboardBackdropView(parent);
    panel->setObjectName(QStringLiteral("DashboardSandboxPanel"));
    // With a fixed width, the panel takes its space from the scroll area, which has the row's only
    // stretch.
    panel->setFixedWidth(whole(Chrome::sandboxPanelWidth));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto* title = new TokenLabel(DashboardCardStyle::title(), panel);
    title->setText(QStringLiteral("Sandbox"));
    setScaledFont(*title, {15, FontWeight::semibold});
    layout->addWidget(title);
    auto* note = new TokenLabel(DashboardCardStyle::secondaryText(), panel);
    note->setObjectName(QStringLiteral("DashboardSandboxNote"));
    note->setWordWrap(true);
    note->setText(QStringLiteral("The sandbox panel is not available yet."));
    setScaledFont(*note, {12});
    layout->addWidget(note);
    layout->addStretch(1);
    return panel;
}

}  // namespace

// Card bodies from the services take precedence, else the standard ones are used. The model has to
// exist before makeScrollContent() runs, because the grid is given a reference to it.
DesktopContentView::DesktopContentView(DashboardEnvironment environment, QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      bodies_(environment.services.cardBodies ? environment.services.cardBodies : DashboardCardBodies::standard()) {
    setObjectName(QStringLiteral("DesktopContentView"));
    const DashboardServices& services = environment_.services;
    model_ = std::make_unique<DashboardContentModel>(DashboardContentModel::Environment{
        environment_.viewModel, environment_.settings, environment_.notifications, environment_.devMode,
        services.mainQueue ? services.mainQueue : std::make_shared<QtMainQueue>(), services.background,
        services.clock});
    host_ = new HostEnvironment(*this, dynamicTypeSize(environment_.settings.settings.get().textScale));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* backdrop = new DashboardBackdropView(this);
    auto* column = new QVBoxLayout(backdrop);
    column->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new QScrollArea(backdrop);
    scrollArea_->setObjectName(QStringLiteral("DashboardScrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the horizontal bar can stay off. The permanent
    // vertical bar keeps that width the same whether or not the cards fill the height.
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea_->setAutoFillBackground(false);
    scrollArea_->viewport()->setAutoFillBackground(false);
    // makeScrollContent() uses scrollArea_ as the parent, so the area must be assigned by now. It
    // also sets grid_, which the card observer below needs.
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
    // The flag serves only as a signal; whether the panel is shown is asked of the model, which
    // may weigh more than this flag.
    observers_.push_back(observeOnGuiThread(model_->showSandbox, this, [this](bool) {
        showSandboxPanel(model_->sandboxPanelShown());
    }));
    observers_.push_back(observeOnGuiThread(environment_.settings.settings, this, [this](const PelmoxSettings& settings) {
        host_->setDynamicTypeSize(dynamicTypeSize(settings.textScale));
    }));
}

// Observers end first, so that none acts on a view being taken down. The sheet is a child of the
// window and not of this view, so it is deleted here; otherwise it could outlive the model that
// its callbacks point to.
DesktopContentView::~DesktopContentView() {
    observers_.clear();
    if (settingsSheet_) delete settingsSheet_.data();
}

QWidget* DesktopContentView::makeScrollContent() {
    auto* content = new QWidget(scrollArea_);
    content->setObjectName(QStringLiteral("DashboardScrollContent"));
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The hero is optional twice over: the factory may be unset, and it may return null. In both
    // cases the grid starts at the top, without padding or divider.
    if (environment_.services.makeHero) {
        hero_ = environment_.services.makeHero(environment_);
    }
    if (hero_) {
        hero_->setParent(content);
        stack->addWidget(hero_);
        stack->addSpacing(whole(Chrome::heroBottomPadding));
        stack->addWidget(new DashboardDivider(content));
    }
    grid_ = new DashboardGridView(environment_, *model_, *bodies_, content);
    stack->addWidget(grid_);
    // Takes up the height the cards leave free, so that they stay at the top and are not spread
    // out.
    stack->addStretch(1);
    return content;
}

QDialog* DesktopContentView::settingsSheet() const { return settingsSheet_.data(); }

QSize DesktopContentView::viewportSize() const { return scrollArea_->viewport()->size(); }

void DesktopContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window that returns from a minimise sends a spontaneous event; for the model the view
    // never went away, so appear() and disappear() stay paired.
    if (event->spontaneous()) return;
    model_->appear();
    model_->gridAppear();
    // Catches up on a request made while the view was hidden, which presentSettings() had dropped,
    // and brings back a sheet that hideEvent() had hidden.
    if (model_->showSettings.get()) presentSettings(true);
}

void DesktopContentView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    model_->disappear();
    // The sheet belongs to the window: it comes back with it while it is still asked for.
    if (settingsSheet_) settingsSheet_->hide();
}

void DesktopContentView::presentSettings(bool presented) {
    // The request can come out of the sheet's own finished signal or its panel's callback. The
    // dialog is therefore hidden now and deleted later, when control has left it.
    if (!presented) {
        if (settingsSheet_) {
            settingsSheet_->hide();
            settingsSheet_->deleteLater();
        }
        return;
    }
    // No sheet opens over a hidden view; showEvent() asks the model again.
    if (!isVisible()) return;
    // A sheet that was only hidden is shown again as it was, with its present contents.
    if (settingsSheet_) {
        settingsSheet_->show();
        return;
    }
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("DashboardSettingsSheet"));
    sheet->setWindowTitle(QStringLiteral("Settings"));
    // Blocks the dashboard's window only, not the application's other windows.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumSize(whole(Chrome::sheetMinimumWidth), whole(Chrome::sheetMinimumHeight));
    sheet->resize(whole(Chrome::sheetIdealWidth), whole(Chrome::sheetIdealHeight));
    // A dialog is a window of its own and does not inherit its parent's palette, so the dark one
    // is handed over.
    sheet->setPalette(window()->palette());
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new SettingsPanelStandIn(model_->pendingSettingsScrollTarget.get(),
                                           [model = model_.get()] { model->closeSettings(); }, sheet);
    layout->addWidget(panel);
    // The sheet gets its own host, starting at the text size the view has now.
    new HostEnvironment(*sheet, host_->dynamicTypeSize());
    // Escape and the window's close button close it as its own back control does.
    connect(sheet, &QDialog::finished, this, [model = model_.get()] { model->closeSettings(); });
    settingsSheet_ = sheet;
    // open() returns at once, unlike exec(), so no nested event loop runs inside the observer that
    // called this.
    sheet->open();
}

void DesktopContentView::showSandboxPanel(bool shown) {
    // The pointer itself tells whether the panel is there, so a repeated request changes nothing.
    if (shown == static_cast<bool>(sandboxPanel_)) return;
    if (!shown) {
        // sandboxPanel_ is a guarded pointer and turns null with the deletion, so the test above
        // holds at the next call. The layout drops the deleted widget by itself.
        delete sandboxPanel_.data();
        return;
    }
    sandboxPanel_ = makeSandboxPanelStandIn(this);
    // The cast relies on the QHBoxLayout installed by the constructor. The panel goes to the end
    // of the row, after the backdrop.
    static_cast<QHBoxLayout*>(layout())->addWidget(sandboxPanel_);
    sandboxPanel_->show();
}

}  // namespace pelmox
