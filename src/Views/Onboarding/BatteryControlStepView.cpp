/*
 * Shows the onboarding page for Battery Control and keeps it in step with its model. The
 * constructor builds the fixed parts once: symbol, three-row checklist, feature list and a
 * hidden-when-unused error banner. After that the model's changed signal calls refresh(), which
 * updates those widgets in place and swaps the recovery card when a different one is needed.
 * Button presses go the other way, into the model, or into the Actions callbacks for showing the
 * application and copying text. The model is told that the page has appeared on its first showing,
 * not on construction.
 */
#include "Views/Onboarding/BatteryControlStepView.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/SetupSteps/StepSymbol.h"
#include "Views/Shared/SetupSteps/StepFrame.h"
#include "Views/Shared/SetupSteps/StepWidgets.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/ProgressSpinner.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

using RowState = BatteryControlStepModel::RowState;
using RecoveryCard = BatteryControlStepModel::RecoveryCard;

namespace {

// Shared by the two recovery cards that have no skip advice of their own; the fullBTMReset card
// says the same in its Option A. It names the "Skip for now" button by its label, so the two
// wordings must change together.
const QString skipNote = QStringLiteral(
    "Or click \"Skip for now\" — Pelmox keeps full power monitoring and per-app energy tracking, and you can enable "
    "Battery Control later from Settings → Battery Control.");

// The frame every recovery card shares: a faint orange plate with an orange outline.
TintedPlate* recoveryPlate(const std::string& symbol, const QString& title, const QString& explanation,
                           QVBoxLayout*& column) {
    // Made without a parent; makeRecoveryCard() gives it one when the card is complete. The column
    // handed back belongs to the plate, and callers add the card's own content to it below the
    // header.
    auto* plate = new TintedPlate({ThemeColors::orange(), 0.08, 10, 0.3});
    column = new QVBoxLayout(plate);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(symbolColumn(symbol, StepFonts::title3, ThemeColors::orange(), 24, 0, plate));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(stepText(title, {12, FontWeight::semibold}, SystemColors::label(), 1, true, plate));
    texts->addWidget(stepText(explanation, StepFonts::caption, SystemColors::secondaryLabel(), 1, true, plate));
    header->addLayout(texts, 1);
    column->addLayout(header);
    return plate;
}

// An instruction box: the primary colour at 4 % behind `spacing`-spaced lines.
QVBoxLayout* instructionBox(QVBoxLayout& column, int spacing) {
    // The box needs no parent here: column is already installed on a plate, so addWidget() makes
    // that plate the owner. The returned layout belongs to the box.
    auto* box = new TintedPlate({SystemColors::primary(), 0.04, 6});
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(10, 10, 10, 10);
    lines->setSpacing(spacing);
    column.addWidget(box);
    return lines;
}

QWidget* stepRow(const char* number, const QString& line) {
    // Also without a parent until the instruction box's layout takes it in.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* digit = stepText(QString::fromUtf8(number), {10, FontWeight::bold}, ThemeColors::orange(), 1, false, row);
    // A fixed width for the number makes the text of all the steps start at the same x position,
    // however wide each digit is.
    digit->setFixedWidth(14);
    layout->addWidget(digit, 0, Qt::AlignTop);
    layout->addWidget(stepText(line, StepFonts::caption, SystemColors::label(), 0.85, true, row), 1);
    return row;
}

}  // namespace

// One row of the checklist: its icon by state, the title and the hint.
struct BatteryControlStepView::ChecklistRow {
    // These pointers do not own anything. The widgets belong to the parent passed to the
    // constructor, so a row is usable only as long as that card exists, even though the row object
    // itself is held by a shared_ptr.
    QWidget* widget = nullptr;
    SymbolView* symbol = nullptr;
    ProgressSpinner* spinner = nullptr;
    TokenLabel* title = nullptr;
    TokenLabel* hint = nullptr;

    ChecklistRow(const QString& titleText, QWidget* parent) {
        widget = new QWidget(parent);
        auto* layout = new QHBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto* icon = new QWidget(widget);
        // The symbol and the spinner share this box, and show() makes just one of them visible.
        // Its fixed size keeps the title from shifting when one replaces the other.
        icon->setFixedSize(18, 18);
        auto* iconLayout = new QHBoxLayout(icon);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        symbol = new SymbolView("circle", {16, FontWeight::medium}, SystemColors::secondary(), 0.5, icon);
        spinner = new ProgressSpinner(SystemColors::secondary(), 11, 18, icon);
        iconLayout->addWidget(symbol, 0, Qt::AlignCenter);
        iconLayout->addWidget(spinner, 0, Qt::AlignCenter);
        layout->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title = stepText(titleText, {12, FontWeight::semibold}, SystemColors::label(), 1, false, widget);
        // The hint starts empty and both icons start unhidden; the row is right only after its
        // first show(), which the view's constructor brings about through refresh().
        hint = stepText({}, StepFonts::caption, SystemColors::secondaryLabel(), 1, true, widget);
        texts->addWidget(title);
        texts->addWidget(hint);
        layout->addLayout(texts, 1);
    }

    void show(const BatteryControlStepModel::Row& row) {
        hint->setText(qtext(row.hint));
        // Grey is for a step not yet started. A failed step keeps the normal title colour, and its
        // red symbol carries the message.
        title->setColor(row.state == RowState::notStarted ? SystemColors::secondaryLabel() : SystemColors::label());
        spinner->setVisible(row.state == RowState::inProgress);
        symbol->setVisible(row.state != RowState::inProgress);
        switch (row.state) {
            case RowState::notStarted: symbol->setSymbol("circle", SystemColors::secondary(), 0.5); break;
            case RowState::complete: symbol->setSymbol("checkmark.circle.fill", ThemeColors::green()); break;
            case RowState::incomplete: symbol->setSymbol("xmark.circle.fill", ThemeColors::red()); break;
            // The symbol is hidden in this state, so its old picture can stay; each of the other
            // states sets it again before it is seen.
            case RowState::inProgress: break;
        }
    }
};

// The order matters at the end: refresh() touches the frame, the symbol, all three rows, the
// recovery holder and the banner, so it can run only when every one of them has been made.
BatteryControlStepView::BatteryControlStepView(std::shared_ptr<OnboardingState> state, Actions actions, QWidget* parent)
    : QWidget(parent), model_(std::make_shared<BatteryControlStepModel>(std::move(state))), actions_(std::move(actions)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    StepFrame::Spec spec;
    spec.title = QStringLiteral("Battery Control");
    spec.subtitle = QStringLiteral(
        "Pelmox can cap charging at a set percentage, force-discharge when needed, and run smart top-offs around your "
        "schedule. These actions need a small privileged helper, which you allow once in Login Items — Pelmox opens "
        "it for you.");
    spec.primaryLabel = qtext(model_->primaryLabel());
    // The buttons hold the model weakly, so the frame does not keep it alive and a press after it
    // has gone does nothing. During a press lock() holds a strong reference, so the model lasts
    // until the call returns even if skipping or continuing gets this view deleted.
    const std::weak_ptr<BatteryControlStepModel> weak = model_;
    spec.primaryAction = [weak] {
        if (const auto model = weak.lock()) model->pressPrimary();
    };
    spec.secondaryLabel = QStringLiteral("Skip for now");
    spec.secondaryAction = [weak] {
        if (const auto model = weak.lock()) model->skip();
    };
    frame_ = new StepFrame(std::move(spec), this);
    outer->addWidget(frame_);

    auto& content = frame_->content();
    content.setSpacing(18);
    stepSymbol_ = new StepSymbol("shield.lefthalf.filled", 92, SystemColors::accent(), frame_);
    content.addWidget(stepSymbol_);

    auto* status = controlCard(10, 12, frame_);
    auto* checklist = new QVBoxLayout(status);
    checklist->setContentsMargins(12, 12, 12, 12);
    checklist->setSpacing(10);
    // The order is fixed by refresh(), which fills rows_[0], rows_[1] and rows_[2] with the
    // installed, approved and running states. Moving a title here without changing it there would
    // put a state beside the wrong title.
    const QString titles[] = {QStringLiteral("Helper installed"), QStringLiteral("Approved in Login Items"),
                              QStringLiteral("Helper running")};
    for (const QString& title : titles) {
        // A divider goes before each row except the first: rows_ is empty for "Helper installed",
        // so three rows get two dividers and none at the edges.
        if (!rows_.empty()) checklist->addWidget(settingsDivider(0.4, 0, status));
        rows_.push_back(std::make_shared<ChecklistRow>(title, status));
        checklist->addWidget(rows_.back()->widget);
    }
    content.addWidget(status);

    auto* features = new QVBoxLayout;
    features->setSpacing(10);
    features->addWidget(symbolTextRow("battery.75percent", QStringLiteral("Charge limit"),
                                      QStringLiteral("Cap at 50–95% to slow chemical aging. Pelmox releases the limit "
                                                     "when you need a full charge for travel."),
                                      frame_));
    features->addWidget(symbolTextRow("minus.plus.batteryblock", QStringLiteral("Force discharge"),
                                      QStringLiteral("Drain to a target percentage even while plugged in — useful for "
                                                     "desktop docks and calibration."),
                                      frame_));
    features->addWidget(symbolTextRow("calendar.badge.clock", QStringLiteral("Smart top-offs"),
                                      QStringLiteral("Trigger a temporary 100% charge before a calendar event or when "
                                                     "you leave a saved location."),
                                      frame_));
    content.addLayout(features);

    // An empty layout that keeps the recovery card's place between the features and the error
    // banner. Cards come and go later, and adding them to content directly would put them below
    // the banner.
    recoveryHolder_ = new QVBoxLayout;
    recoveryHolder_->setContentsMargins(0, 0, 0, 0);
    content.addLayout(recoveryHolder_);

    // Made once and kept; refresh() shows or hides it according to whether the model has an error.
    errorBanner_ = new TintedPlate({ThemeColors::orange(), 0.08, 8}, frame_);
    auto* banner = new QHBoxLayout(errorBanner_);
    banner->setContentsMargins(10, 10, 10, 10);
    banner->setSpacing(6);
    banner->addWidget(symbolColumn("exclamationmark.triangle.fill", StepFonts::caption, ThemeColors::orange(), 12, 1,
                                   errorBanner_));
    errorText_ = stepText({}, StepFonts::caption, SystemColors::label(), 0.85, true, errorBanner_);
    // Lets the user select the message with the mouse, to copy it into a search or a report.
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    banner->addWidget(errorText_, 1);
    content.addWidget(errorBanner_);

    // The signal reports changes from now on, so the present state has to be drawn by hand once.
    modelObservation_ = model_->changed.connect([this] { refresh(); });
    refresh();
}

void BatteryControlStepView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored, and say nothing new about the page. The flag covers the page being hidden and
    // shown again by the program, so the model hears of it once per view.
    if (event->spontaneous() || appeared_) return;
    // Set before the call, so that a show event caused by appeared() itself cannot call it again.
    appeared_ = true;
    model_->appeared();
}

// Reads everything from the model each time and does not ask what changed, so it can be called at
// any moment after construction and as often as needed.
void BatteryControlStepView::refresh() {
    const auto& model = *model_;
    frame_->setPrimaryLabel(qtext(model.primaryLabel()));
    // While the model is busy the main button cannot start the same work again. The skip button is
    // not touched here.
    frame_->setPrimaryDisabled(model.busy());
    if (model.symbolShowsEnabled()) {
        stepSymbol_->setSymbol("checkmark.shield.fill", ThemeColors::green());
    } else {
        stepSymbol_->setSymbol("shield.lefthalf.filled", SystemColors::accent());
    }
    rows_[0]->show(model.installedRow());
    rows_[1]->show(model.approvedRow());
    rows_[2]->show(model.runningRow());
    const RecoveryCard card = model.recoveryCard();
    // The card is rebuilt only when its kind changes, so other model changes leave the present one
    // alone, with any text selected in it. Going from none to launchdOverride builds a card, a
    // further change with launchdOverride does nothing, and going back to none removes it.
    if (card != shownCard_) {
        // Deleted later and not at once, because the change may have been set off by an event that
        // a widget inside this card is still handling.
        if (recovery_) recovery_->deleteLater();
        recovery_ = card == RecoveryCard::none ? nullptr : makeRecoveryCard(card);
        if (recovery_) recoveryHolder_->addWidget(recovery_);
        // Must follow the swap: without it each refresh() would see a difference and build the
        // card again.
        shownCard_ = card;
    }
    errorBanner_->setVisible(model.lastError().has_value());
    // With no error the old text stays in the hidden banner; it is replaced before the banner is
    // shown with a new one.
    if (model.lastError()) errorText_->setText(qtext(*model.lastError()));
}

// Builds the card for one kind of trouble: recoveryPlate() makes the shared header and sets
// column, and each case adds its own boxes below. Returns null for none; otherwise the card
// belongs to frame_ and refresh() puts it in the layout. A new kind needs a case here that sets
// plate, since the lines after the switch use it unchecked.
QWidget* BatteryControlStepView::makeRecoveryCard(RecoveryCard card) {
    QVBoxLayout* column = nullptr;
    TintedPlate* plate = nullptr;
    switch (card) {
        case RecoveryCard::none: return nullptr;
        case RecoveryCard::notInstalledLocation: {
            plate = recoveryPlate(
                "folder.badge.questionmark", QStringLiteral("Install Pelmox to use Battery Control"),
                QStringLiteral("This copy of Pelmox runs from where it was built, not from an install, so it can't "
                               "install the Battery Control helper. Everything else works from here."),
                column);
            auto* steps = instructionBox(*column, 6);
            steps->addWidget(stepRow("1", QStringLiteral("Quit Pelmox (\"Quit Pelmox\" in the menu of its icon).")));
            steps->addWidget(stepRow("2", QStringLiteral("Install it: run make install in its source folder (into "
                                                         "~/.local, or /usr/local as root).")));
            steps->addWidget(stepRow("3", QStringLiteral("Start the installed Pelmox (Pelmox in your application menu, "
                                                         "or bin/Pelmox in the install folder) and turn on Battery "
                                                         "Control again.")));
            steps->addWidget(stepText(QStringLiteral("Trying it from here? Start this copy with "
                                                     "PELMOX_ALLOW_DEV_HELPER=1 for a development helper."),
                                      StepFonts::caption, SystemColors::secondaryLabel(), 1, true, plate));
            auto* reveal = settingsSymbolButton(QStringLiteral("Show Pelmox in the File Manager"), "magnifyingglass",
                                                StepFonts::caption, SystemColors::accent(), plate);
            connect(reveal, &QAbstractButton::clicked, this, [this] {
                // The callback is optional; without it the button does nothing. Having this as the
                // connection's context ends the connection when the view goes.
                if (actions_.revealApplication) actions_.revealApplication();
            });
            auto* row = new QHBoxLayout;
            row->addWidget(reveal);
            // The stretch keeps the button at its own width on the left instead of across the
            // card.
            row->addStretch(1);
            column->addLayout(row);
            column->addWidget(stepText(skipNote, StepFonts::caption, SystemColors::secondaryLabel(), 1, true, plate));
            break;
        }
        case RecoveryCard::launchdOverride: {
            plate = recoveryPlate(
                "exclamationmark.octagon.fill", QStringLiteral("Helper is switched off at the system level"),
                QStringLiteral("A previous uninstall told macOS to keep the Pelmox helper disabled. That setting "
                               "outlives reinstalls and reboots, so macOS silently refuses to install the helper — but "
                               "Pelmox can clear it with your permission."),
                column);
            // Spacing 0 is enough, as this box holds a single text.
            instructionBox(*column, 0)->addWidget(
                stepText(QStringLiteral("Click \"Try again\" below and enter your admin password when macOS asks — "
                                        "Pelmox removes the leftover setting and continues setup automatically."),
                         {10, FontWeight::semibold}, SystemColors::label(), 1, true, plate));
            auto* manual = instructionBox(*column, 6);
            manual->addWidget(stepText(QStringLiteral("Prefer to do it yourself? Run this in Terminal instead, then "
                                                      "click Try again:"),
                                       StepFonts::caption, SystemColors::secondaryLabel(), 1, true, plate));
            auto* commandPlate = new TintedPlate({SystemColors::primary(), 0.06, 6}, plate);
            auto* command = new QHBoxLayout(commandPlate);
            command->setContentsMargins(8, 8, 8, 8);
            command->setSpacing(8);
            // The text shown here and the text put on the clipboard below come from the same
            // constant, so the user copies exactly the command on display.
            auto* commandText = stepText(QString::fromUtf8(BatteryControlStepModel::launchdEnableCommand),
                                         {10, FontWeight::regular, FontDesign::monospaced}, SystemColors::label(), 1,
                                         false, commandPlate);
            // Selectable, so the command can be taken by hand as well as with the button.
            commandText->setTextInteractionFlags(Qt::TextSelectableByMouse);
            command->addWidget(commandText);
            command->addStretch(1);
            auto* copy = new ActionButton(QStringLiteral("Copy"), ActionButton::Style::bordered, commandPlate);
            connect(copy, &QAbstractButton::clicked, this, [this] {
                if (actions_.copyText) actions_.copyText(QString::fromUtf8(BatteryControlStepModel::launchdEnableCommand));
            });
            command->addWidget(copy);
            manual->addWidget(commandPlate);
            column->addWidget(stepText(skipNote, StepFonts::caption, SystemColors::secondaryLabel(), 1, true, plate));
            break;
        }
        case RecoveryCard::fullBTMReset: {
            plate = recoveryPlate(
                "exclamationmark.octagon.fill", QStringLiteral("Helper installation got stuck"),
                QStringLiteral("macOS has a leftover Pelmox registration from a previous install that it won't let the "
                               "new install overwrite. macOS doesn't allow apps to clear this from inside the app — you "
                               "have two options:"),
                column);
            // The two ways out get a box each, so their texts are not read as one list of steps.
            // The shared skipNote is left out because Option A already covers it.
            auto* optionA = instructionBox(*column, 4);
            optionA->addWidget(stepText(QStringLiteral("Option A — Skip for now (recommended)"),
                                        {10, FontWeight::semibold}, SystemColors::label(), 1, true, plate));
            optionA->addWidget(stepText(
                QStringLiteral("Click \"Skip for now\" below. Pelmox will continue setup with full power monitoring, "
                               "per-app energy tracking, and the read-only Charge Limit Assistant. You can try enabling "
                               "Battery Control later from Settings → Battery Control."),
                StepFonts::caption, SystemColors::label(), 0.78, true, plate));
            auto* optionB = instructionBox(*column, 6);
            optionB->addWidget(stepText(QStringLiteral("Option B — Clear the stale registration"),
                                        {10, FontWeight::semibold}, SystemColors::label(), 1, true, plate));
            optionB->addWidget(stepRow("1", QStringLiteral("Quit Pelmox (\"Quit Pelmox\" in the menu of its icon).")));
            optionB->addWidget(stepRow("2", QStringLiteral("Delete helper-service.json in Pelmox's data folder "
                                                           "($XDG_DATA_HOME/Pelmox, by default "
                                                           "~/.local/share/Pelmox).")));
            optionB->addWidget(stepRow("3", QStringLiteral("Start Pelmox again and turn on Battery Control. The helper "
                                                           "will install cleanly.")));
            break;
        }
    }
    // Every case that reaches this point has set plate; none returned earlier. The parent gives
    // the card an owner even before refresh() adds it to recoveryHolder_.
    plate->setParent(frame_);
    return plate;
}

}  // namespace pelmox
