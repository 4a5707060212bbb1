/*
 * Shows the charge-limit card and keeps it in step with its controller. The constructor builds the
 * fixed widgets once; after that each change signal runs render(), which copies the controller's
 * model and sets texts and visibility from it. The card has two faces, the strip in control mode
 * and the read-only rows otherwise, with the badge, conflict chip, outdated row and toast shared
 * by both. Button clicks, visibility and width go to the controller and come back only as a new
 * model, so no handler here changes a widget directly.
 */
#include "Views/Shared/BatteryControl/ChargeLimitCardView.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/ChargeLimitCardController.h"
#include "Views/Shared/BatteryControl/ChargeLimitPillBadge.h"
#include "Views/Shared/BatteryControl/ChargeLimitShortcutSheet.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/HelperOutdatedRow.h"
#include "Views/Shared/ProgressSpinner.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace CardText = ChargeLimitCardText;

constexpr int cardRowSpacing = 10;
constexpr int cardVerticalPadding = 6;
// The small indicator scaled by 0.7.
constexpr double reEnableSpinnerDiameter = 16 * 0.7;

// Has no parent of its own: the layout it is added to, or the widget it is set on, takes
// ownership.
QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Passing the owner to the constructor installs the layout on that widget at once, so an owner can
// be given to this only once.
QVBoxLayout* column(QWidget* owner, int spacing, QMargins margins = {}) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// The title row has to stay first in rows_, because render() inserts the strip at index 1, right
// beneath it.
ChargeLimitCardView::ChargeLimitCardView(std::shared_ptr<ChargeLimitCardController> controller,
                                         BatteryControlStripFactory makeStrip, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), makeStrip_(std::move(makeStrip)) {
    setObjectName(QStringLiteral("ChargeLimitCard"));
    rows_ = column(this, cardRowSpacing, {0, cardVerticalPadding, 0, cardVerticalPadding});

    auto* title = row(8);
    title->addStretch(1);
    pill_ = new ChargeLimitPillBadge(this);
    title->addWidget(pill_);
    rows_->addLayout(title);

    // Must exist before buildReadOnly(), which uses it as the parent of the widgets it makes.
    readOnly_ = new QWidget(this);
    auto* readOnlyRows = column(readOnly_, cardRowSpacing);
    buildReadOnly(*readOnlyRows);
    rows_->addWidget(readOnly_);
    buildConflictChip(*rows_);
    outdatedRow_ = new HelperOutdatedRow(StaleHelperPhase::none, this);
    rows_->addWidget(outdatedRow_);
    toast_ = addText(this, 11, 1, ThemeColors::orange());
    rows_->addWidget(toast_);
    // Takes up spare height at the bottom, so the rows stay together at the top of a taller card.
    rows_->addStretch(1);

    // The first render fills the widgets from the current model, as the signal reports only later
    // changes. All widgets must have been built by now, since render() uses them without null
    // checks; only the strip and the sheet may be absent.
    render();
    changed_ = controller_->changed.connect([this] { render(); });
}

// The connection goes first, so that a change signalled by disappeared() cannot call render() on a
// card that is being destroyed. The sheet is deleted here while the card's members still exist,
// rather than later by the QWidget base along with the other children. A card that was hidden
// before has already reported disappeared(), so the controller can receive it twice.
ChargeLimitCardView::~ChargeLimitCardView() {
    changed_.reset();
    if (sheet_) delete sheet_.data();
    controller_->disappeared();
}

TokenLabel* ChargeLimitCardView::addText(QWidget* parent, double size, double opacity, const Color& color) {
    auto* label = new TokenLabel(color, parent);
    label->setOpacity(opacity);
    label->setWordWrap(true);
    setScaledFont(*label, {size});
    return label;
}

void ChargeLimitCardView::buildReadOnly(QVBoxLayout& rows) {
    value_ = new TokenLabel(SystemColors::primary(), readOnly_);
    setScaledFont(*value_, {30, FontWeight::semibold, FontDesign::monospaced});
    // Fixed in both directions, so the large value keeps the size of its text instead of being
    // stretched by the column.
    value_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rows.addWidget(value_);
    subline_ = addText(readOnly_, 12, 0.6, SystemColors::primary());
    rows.addWidget(subline_);
    buildActionRow(rows);
    buildReEnable(rows);
    buildAdvanced(rows);
}

void ChargeLimitCardView::buildActionRow(QVBoxLayout& rows) {
    auto* action = new QVBoxLayout;
    action->setSpacing(6);
    auto* buttons = row(8);
    // Makes a button, appends it to the row and binds it to a controller method, so the order of
    // the calls below is the order on screen. A hidden button takes no space in the layout, and
    // the visible ones move up to the left.
    const auto button = [this, buttons](const char* title, void (ChargeLimitCardController::*act)()) {
        auto* made = new ActionButton(tr(title), ActionButton::Style::bordered, readOnly_);
        QObject::connect(made, &QAbstractButton::clicked, this, [this, act] { ((*controller_).*act)(); });
        buttons->addWidget(made);
        return made;
    };
    batterySettingsButton_ = button("Open Battery Settings", &ChargeLimitCardController::openBatterySettings);
    softwareUpdateButton_ = button("Open Software Update", &ChargeLimitCardController::openSoftwareUpdate);
    chargeToFullButton_ = button("Charge to Full Now…", &ChargeLimitCardController::chargeToFullNow);
    // This only asks the controller; the sheet itself opens in presentSheet(), once a render finds
    // showsShortcutSheet() true.
    runShortcutButton_ = button("Run Shortcut…", &ChargeLimitCardController::requestShortcutSheet);
    buttons->addStretch(1);
    // The card decides from its own width which buttons it shows; the row never makes it wider.
    auto* buttonsRow = new QWidget(readOnly_);
    buttonsRow->setLayout(buttons);
    // Ignored drops the row's size hint from the width calculation, and the explicit minimum of 1
    // replaces the one its buttons would add up to. Otherwise the buttons could hold the card at a
    // width where the model would have chosen fewer of them.
    buttonsRow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    buttonsRow->setMinimumWidth(1);
    action->addWidget(buttonsRow);
    breadcrumb_ = addText(readOnly_, 11, 0.45, SystemColors::primary());
    breadcrumb_->setText(qtext(CardText::breadcrumb));
    action->addWidget(breadcrumb_);
    rows.addLayout(action);
}

// The note's text is fixed here; the message, spinner, button and error are filled by
// fillReadOnly(), and only while this box is the one called for.
void ChargeLimitCardView::buildReEnable(QVBoxLayout& rows) {
    reEnableBox_ = new TintedPlate({ThemeColors::beige()}, readOnly_);
    auto* box = column(reEnableBox_, 6, {10, 6, 10, 6});
    auto* top = row(8);
    top->addWidget(new SymbolView("exclamationmark.triangle.fill", {11}, ThemeColors::beige(), 1, reEnableBox_), 0,
                   Qt::AlignVCenter);
    reEnableMessage_ = addText(reEnableBox_, 11, 0.85, SystemColors::primary());
    // The message takes the spare width and wraps, while the spinner and the button keep their own
    // size at its right.
    top->addWidget(reEnableMessage_, 1);
    reEnableSpinner_ = new ProgressSpinner(ThemeColors::blue(), reEnableSpinnerDiameter, 12, reEnableBox_);
    top->addWidget(reEnableSpinner_, 0, Qt::AlignVCenter);
    reEnableButton_ = new ActionButton(tr("Re-enable advanced control"), ActionButton::Style::prominent, reEnableBox_);
    QObject::connect(reEnableButton_, &QAbstractButton::clicked, this, [this] { controller_->reEnable(); });
    top->addWidget(reEnableButton_, 0, Qt::AlignVCenter);
    box->addLayout(top);
    auto* note = addText(reEnableBox_, 10, 0.55, SystemColors::primary());
    note->setText(qtext(CardText::adminPasswordNote));
    box->addWidget(note);
    enableError_ = addText(reEnableBox_, 11, 0.7, SystemColors::primary());
    box->addWidget(enableError_);
    rows.addWidget(reEnableBox_);
}

void ChargeLimitCardView::buildAdvanced(QVBoxLayout& rows) {
    advancedBox_ = new TintedPlate({ThemeColors::teal(), 0.1, 8, 0.4}, readOnly_);
    auto* box = column(advancedBox_, 6, {10, 8, 10, 8});
    auto* heading = row(8);
    heading->addWidget(new SymbolView("sparkles", {11, FontWeight::semibold}, ThemeColors::teal(), 1, advancedBox_));
    auto* title = new TokenLabel(SystemColors::primary(), advancedBox_);
    title->setOpacity(0.9);
    title->setText(qtext(CardText::advancedTitle));
    setScaledFont(*title, {11, FontWeight::semibold});
    heading->addWidget(title, 1);
    box->addLayout(heading);
    auto* body = addText(advancedBox_, 11, 0.7, SystemColors::primary());
    body->setText(qtext(CardText::advancedBody));
    box->addWidget(body);
    auto* buttons = row(8);
    setUpButton_ = new ActionButton(tr("Set Up Battery Control"), ActionButton::Style::prominent, advancedBox_);
    notNowButton_ = new ActionButton(tr("Not now"), ActionButton::Style::bordered, advancedBox_);
    // Neither button hides the box: it disappears when a later model no longer names
    // advancedControl as its call to action.
    QObject::connect(setUpButton_, &QAbstractButton::clicked, this, [this] { controller_->setUpBatteryControl(); });
    QObject::connect(notNowButton_, &QAbstractButton::clicked, this,
                     [this] { controller_->postponeAdvancedControl(); });
    buttons->addWidget(setUpButton_);
    buttons->addWidget(notNowButton_);
    buttons->addStretch(1);
    box->addLayout(buttons);
    rows.addWidget(advancedBox_);
}

// The chip is a child of the card and not of readOnly_, so a conflict can be shown in control mode
// too.
void ChargeLimitCardView::buildConflictChip(QVBoxLayout& rows) {
    conflictChip_ = new TintedPlate({ThemeColors::orange()}, this);
    auto* chip = new QHBoxLayout(conflictChip_);
    chip->setContentsMargins(10, 6, 10, 6);
    chip->setSpacing(8);
    chip->addWidget(new SymbolView("exclamationmark.triangle.fill", {11}, ThemeColors::orange(), 1, conflictChip_), 0,
                    Qt::AlignVCenter);
    conflictMessage_ = addText(conflictChip_, 11, 0.8, SystemColors::primary());
    chip->addWidget(conflictMessage_, 1);
    conflictButton_ = new ActionButton(tr("Open"), ActionButton::Style::borderless, conflictChip_);
    QObject::connect(conflictButton_, &QAbstractButton::clicked, this, [this] { controller_->openConflict(); });
    chip->addWidget(conflictButton_, 0, Qt::AlignVCenter);
    rows.addWidget(conflictChip_);
}

void ChargeLimitCardView::showEvent(QShowEvent* event) {
    controller_->appeared();
    QWidget::showEvent(event);
}

void ChargeLimitCardView::hideEvent(QHideEvent* event) {
    controller_->disappeared();
    QWidget::hideEvent(event);
}

// Qt delivers a hidden widget's pending resize before its show event, so the controller knows the
// width by the time appeared() is called.
void ChargeLimitCardView::resizeEvent(QResizeEvent* event) {
    controller_->setContentWidth(event->size().width());
    QWidget::resizeEvent(event);
}

void ChargeLimitCardView::render() {
    // The model is copied, so the rest of this pass works on one state even if a call below makes
    // the controller compute a new one.
    model_ = controller_->model();
    pill_->setPill(model_.pill);
    const bool control = model_.mode == ChargeLimitCardMode::control;
    // The strip is made at the first render in control mode and then kept. The factory may be
    // empty or return null; with null the next render in control mode asks it again, and until
    // there is a strip this mode shows neither strip nor read-only rows.
    if (control && !strip_ && makeStrip_) {
        // The strip's callback holds the controller weakly, so it does not prolong the
        // controller's life, and a commit after the controller is gone does nothing.
        std::weak_ptr<ChargeLimitCardController> weak = controller_;
        strip_ = makeStrip_([weak] {
            if (const auto controller = weak.lock()) controller->chargeLimitCommitted();
        });
        // Inserting into the layout also makes the card the strip's parent, and with that its
        // owner.
        if (strip_) rows_->insertWidget(1, strip_);
    }
    if (strip_) {
        strip_->setVisible(control);
        // A hidden strip gets no inputs and keeps its last ones; the first render back in control
        // mode brings it up to date.
        if (control) strip_->setInputs(model_.strip);
    }
    readOnly_->setVisible(!control);
    // Skipped in control mode, so the hidden rows may hold old texts until they are shown again.
    if (!control) fillReadOnly();
    conflictChip_->setVisible(model_.conflictChip.has_value());
    if (model_.conflictChip) {
        const ChargeLimitConflictChip& chip = *model_.conflictChip;
        conflictMessage_->setText(qtext(chip.message));
        // A conflict without an action keeps its message but loses the button, as there is nothing
        // to open.
        conflictButton_->setVisible(chip.action != ChargeLimitConflictChip::Action::none);
        conflictButton_->setAccessibleName(qtext(chip.accessibleLabel));
    }
    outdatedRow_->setPhase(model_.outdatedPhase);
    outdatedRow_->setVisible(model_.showsOutdatedRow);
    const auto& toast = controller_->toast();
    toast_->setText(toast ? qtext(*toast) : QString());
    toast_->setVisible(toast.has_value());
    presentSheet(controller_->showsShortcutSheet());
}

// firstButton and callToAction each hold one value, so at most one of the first two buttons and at
// most one of the two boxes is visible.
void ChargeLimitCardView::fillReadOnly() {
    value_->setText(qtext(model_.valueText));
    value_->setOpacity(model_.valueOpacity);
    subline_->setText(qtext(model_.sublineText));
    batterySettingsButton_->setVisible(model_.firstButton == ChargeLimitCardButton::openBatterySettings);
    softwareUpdateButton_->setVisible(model_.firstButton == ChargeLimitCardButton::openSoftwareUpdate);
    chargeToFullButton_->setVisible(model_.showsChargeToFull);
    runShortcutButton_->setVisible(model_.showsRunShortcut);
    breadcrumb_->setVisible(model_.showsBreadcrumb);
    reEnableBox_->setVisible(model_.callToAction == ChargeLimitCardCallToAction::reEnable);
    advancedBox_->setVisible(model_.callToAction == ChargeLimitCardCallToAction::advancedControl);
    if (model_.callToAction == ChargeLimitCardCallToAction::reEnable) {
        reEnableMessage_->setText(qtext(model_.reEnableMessage));
        // While enabling runs, the button is disabled so that reEnable() cannot be started again
        // by a second click, and the spinner stands beside it.
        const bool enabling = controller_->isEnabling();
        reEnableButton_->setEnabled(!enabling);
        reEnableButton_->setText(enabling ? tr("Enabling…") : tr("Re-enable advanced control"));
        reEnableButton_->setAccessibleName(reEnableButton_->text());
        // The two titles differ in length; this makes the layout read the button's new size hint.
        reEnableButton_->updateGeometry();
        reEnableSpinner_->setVisible(enabling);
        const auto& error = controller_->enableError();
        enableError_->setText(error ? qtext(*error) : QString());
        enableError_->setVisible(error.has_value());
    }
}

// Called on each render, so it acts only when the wanted state differs from the present one: with
// the sheet open and shown true, or with no sheet and shown false, it returns at once.
void ChargeLimitCardView::presentSheet(bool shown) {
    if (shown == static_cast<bool>(sheet_)) return;
    if (!shown) {
        ChargeLimitShortcutSheet* sheet = sheet_.data();
        // Cleared before dismiss(), so that if dismissing leads back into render(), the nested
        // call finds no sheet and returns instead of dismissing it a second time.
        sheet_.clear();
        sheet->dismiss();
        // Deletion waits for the event loop because this can run inside one of the sheet's own
        // callbacks, by way of the controller's change signal; deleting at once would destroy an
        // object whose code is still running.
        sheet->deleteLater();
        return;
    }
    std::weak_ptr<ChargeLimitCardController> weak = controller_;
    sheet_ = new ChargeLimitShortcutSheet(
        [weak](int percent) {
            if (const auto controller = weak.lock()) controller->shortcutChosen(percent);
        },
        [weak] {
            if (const auto controller = weak.lock()) controller->shortcutCancelled();
        },
        this);
    // sheet_ is already set at this point, so a render that happens during open() does not create
    // a second sheet.
    sheet_->open();
}

}  // namespace pelmox
