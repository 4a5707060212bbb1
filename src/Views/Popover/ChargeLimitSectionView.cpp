/*
 * Renders the controller's section model into rows. Every change signal leads to render, which
 * takes a fresh model, rebuilds the rows only when the layout kind differs, and then fills the
 * existing rows with the model's values. Clicks and strip commits go straight to the controller,
 * and their results come back through the same signal. Show and hide events tell the controller
 * when the section is on screen.
 */
#include "Views/Popover/ChargeLimitSectionView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Popover/ChargeLimitSectionController.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/HelperOutdatedRow.h"
#include "Views/Shared/ProgressSpinner.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

ChargeLimitSectionView::ChargeLimitSectionView(std::shared_ptr<ChargeLimitSectionController> controller,
                                               BatteryControlStripFactory makeStrip, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), makeStrip_(std::move(makeStrip)) {
    setObjectName(QStringLiteral("ChargeLimitSection"));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(16, 0, 16, 0);
    rows_->setSpacing(8);
    render();
    // Connected after the first render, so the rows already exist when a change arrives.
    changed_ = controller_->changed.connect([this] { render(); });
}

ChargeLimitSectionView::~ChargeLimitSectionView() {
    // Unsubscribing comes first, so that a change reported during sectionDisappeared cannot render
    // into a view being destroyed.
    changed_.reset();
    // A view that was hidden before, or never shown, reports its disappearance here too, so the
    // controller can get this call without a matching sectionAppeared.
    controller_->sectionDisappeared();
}

void ChargeLimitSectionView::showEvent(QShowEvent* event) {
    controller_->sectionAppeared();
    QWidget::showEvent(event);
}

void ChargeLimitSectionView::hideEvent(QHideEvent* event) {
    controller_->sectionDisappeared();
    QWidget::hideEvent(event);
}

// layout_ is empty before the first render and so differs from any layout, which makes the first
// call build. Later calls with the same layout keep the widgets and only refill them.
void ChargeLimitSectionView::render() {
    model_ = controller_->section();
    if (layout_ != model_.layout) build(model_.layout);
    fill();
}

void ChargeLimitSectionView::build(ChargeLimitLayout layout) {
    // Deleted later: a button of the old layout may be the one whose click led here.
    const auto dropWidget = [](QWidget* widget) {
        // Hidden and detached at once, because the deletion itself waits for the event loop and
        // the old row would otherwise stay visible among the new ones.
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    };
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // One level of nesting is enough, since the re-enable button row is the only nested layout.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QLayout* nested = item->layout()) {
            while (QLayoutItem* inner = nested->takeAt(0)) {
                if (inner->widget()) dropWidget(inner->widget());
                delete inner;
            }
        }
        if (item->widget()) dropWidget(item->widget());
        delete item;
    }
    // Cleared before the new rows are made, so that the accessors return null for rows the new
    // layout lacks instead of pointing at widgets about to be deleted.
    outdatedRow_ = nullptr;
    strip_ = nullptr;
    message_ = error_ = value_ = subline_ = nullptr;
    reEnableButton_ = setUpButton_ = batterySettingsButton_ = nullptr;
    reEnableSpinner_ = nullptr;
    layout_ = layout;
    switch (layout) {
        case ChargeLimitLayout::control:
            buildControl();
            break;
        case ChargeLimitLayout::reEnable:
            buildReEnable();
            break;
        case ChargeLimitLayout::systemLimit:
            buildSystemLimit();
            break;
    }
}

// Appends a wrapping label as the next row, so the order of calls sets the order on screen.
TokenLabel* ChargeLimitSectionView::addText(double size, double opacity) {
    auto* label = new TokenLabel(SystemColors::primary(), this);
    label->setOpacity(opacity);
    label->setWordWrap(true);
    setScaledFont(*label, {size});
    rows_->addWidget(label);
    return label;
}

void ChargeLimitSectionView::buildControl() {
    outdatedRow_ = new HelperOutdatedRow(model_.outdatedPhase, this);
    rows_->addWidget(outdatedRow_);
    // Without a strip factory the layout consists of the outdated-helper row alone.
    if (!makeStrip_) return;
    // The strip's callback holds only a weak reference, so it does not prolong the controller's
    // life, and a commit after the controller is gone does nothing.
    std::weak_ptr<ChargeLimitSectionController> weak = controller_;
    strip_ = makeStrip_([weak] {
        if (const auto controller = weak.lock()) controller->chargeLimitCommitted();
    });
    // The factory may return null. Otherwise adding the strip to the layout also makes it a child
    // of this view.
    if (strip_) rows_->addWidget(strip_);
}

void ChargeLimitSectionView::buildReEnable() {
    message_ = addText(11, 0.7);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(6);
    reEnableButton_ = new ActionButton(tr("Re-enable advanced control"), ActionButton::Style::prominent, this);
    QObject::connect(reEnableButton_, &QAbstractButton::clicked, this, [this] { controller_->reEnable(); });
    reEnableSpinner_ = new ProgressSpinner(ThemeColors::blue(), 10, 12, this);
    buttonRow->addWidget(reEnableButton_);
    buttonRow->addWidget(reEnableSpinner_);
    buttonRow->addStretch(1);
    rows_->addLayout(buttonRow);
    error_ = addText(11, 0.7);
}

void ChargeLimitSectionView::buildSystemLimit() {
    value_ = new TokenLabel(SystemColors::primary(), this);
    setScaledFont(*value_, {24, FontWeight::semibold, FontDesign::monospaced});
    rows_->addWidget(value_);
    subline_ = addText(11, 0.6);
    setUpButton_ = new ActionButton(tr("Set Up Battery Control"), ActionButton::Style::prominent, this);
    QObject::connect(setUpButton_, &QAbstractButton::clicked, this, [this] { controller_->setUpBatteryControl(); });
    rows_->addWidget(setUpButton_);
    batterySettingsButton_ = new ActionButton(tr("Open Battery Settings"), ActionButton::Style::bordered, this);
    QObject::connect(batterySettingsButton_, &QAbstractButton::clicked, this,
                     [this] { controller_->openBatterySettings(); });
    rows_->addWidget(batterySettingsButton_);
}

// Needs the rows of model_.layout to be built already: the pointers used in each case are null
// under the other layouts.
void ChargeLimitSectionView::fill() {
    switch (model_.layout) {
        case ChargeLimitLayout::control:
            outdatedRow_->setPhase(model_.outdatedPhase);
            // The row is always built and only its visibility changes, so a helper becoming
            // outdated needs no rebuild.
            outdatedRow_->setVisible(model_.showsOutdatedRow);
            if (strip_) strip_->setInputs(model_.strip);
            break;
        case ChargeLimitLayout::reEnable: {
            message_->setText(qtext(model_.reEnableMessage));
            // The busy state and the error are read from the controller, not from model_, so they
            // are as current as this call. While busy, the button is disabled, which blocks a
            // second click, and the spinner shows.
            const bool busy = controller_->recoveryInFlight();
            reEnableButton_->setEnabled(!busy);
            reEnableSpinner_->setVisible(busy);
            const auto& error = controller_->enableError();
            // The old text is cleared as well as hidden once there is no error.
            error_->setText(error ? qtext(*error) : QString());
            error_->setVisible(error.has_value());
            break;
        }
        case ChargeLimitLayout::systemLimit:
            value_->setText(qtext(model_.valueText));
            value_->setOpacity(model_.valueOpacity);
            subline_->setText(qtext(model_.sublineText));
            setUpButton_->setVisible(model_.showsSetUpButton);
            batterySettingsButton_->setVisible(model_.showsBatterySettingsButton);
            break;
    }
}

}  // namespace pelmox
