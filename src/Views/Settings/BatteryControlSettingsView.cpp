/*
 * Builds the battery control card and keeps it in step with a controller that the view owns. The
 * make functions create each widget once, and their handlers pass clicks, toggles and slider moves
 * on to that controller. Its changed signal runs refresh(), which rewrites texts, colours,
 * visibility and enabled states from the controller and also hands over the permission sheet's
 * content. Widgets are therefore hidden rather than created on demand. The signal is connected
 * only after the card is complete, because refresh() dereferences nearly all the member pointers.
 */
#include "Views/Settings/BatteryControlSettingsView.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlModel.h"
#include "ViewModels/Settings/BatteryControlSettingsController.h"
#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/BatteryControl/HelperPermissionSheet.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Settings/SmartTopOffRuleEditorSlot.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/ColorDot.h"
#include "Views/Shared/ProgressSpinner.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr const char* sailingHelp = "Charging resumes when battery falls this far below the limit.";
constexpr const char* heatHelp = "Pelmox will pause charging when the battery reaches this temperature.";
constexpr const char* clamshellTitle = "Discharge with lid closed (experimental)";
constexpr const char* clamshellSubtitle =
    "Keeps the Mac awake so a force-discharge continues after you close the lid — only while an external display "
    "is attached. Closing the lid with no external display still stops the discharge.";
constexpr const char* clamshellWarning =
    "Runs your Mac awake under load with the lid closed — outside Apple's supported clamshell setup. This has caused "
    "crashes/black-screens on some Macs. It stops automatically at 30% battery, on a time limit, or if the external "
    "display is unplugged. Use at your own risk.";

// Sets a vertical layout directly on the owner, so the owner must not have a layout yet. The
// style's default margins are cleared; callers that want some, such as makeSlider(), set them
// afterwards.
QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* stack = new QVBoxLayout(owner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

// Title over a wrapping secondary subtitle.
QVBoxLayout* titled(QWidget* parent, const char* title, const char* subtitle) {
    // This layout has no owner until the caller adds it to another one, while the two labels
    // already belong to the given parent widget.
    auto* stack = new QVBoxLayout;
    stack->setSpacing(2);
    stack->addWidget(settingsText(qtext(title), {11}, SystemColors::primary(), parent));
    stack->addWidget(settingsText(qtext(subtitle), {10}, SystemColors::secondary(), parent, true));
    return stack;
}

// A warning line on a faint orange plate: the triangle and the wrapping text.
TintedPlate* warningPlate(QWidget* parent, double fontSize) {
    auto* plate = new TintedPlate({ThemeColors::orange(), 0.10, 6}, parent);
    auto* row = new QHBoxLayout(plate);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    row->addWidget(new SymbolView("exclamationmark.triangle.fill", {11}, ThemeColors::orange(), 1, plate), 0,
                   Qt::AlignTop);
    // The text starts empty; whoever makes the plate fills it in, once for the lid warning and at
    // refresh for the error banner.
    auto* text = settingsText({}, {fontSize}, SystemColors::primary(), plate, true);
    text->setOpacity(0.85);
    // plateText() finds the label by this name, so the two strings have to change together.
    text->setObjectName(QStringLiteral("WarningText"));
    row->addWidget(text, 1);
    return plate;
}

// Works for plates made by warningPlate(); findChild() returns null when no descendant has that
// name and type, and the callers use the result unchecked.
TokenLabel* plateText(TintedPlate* plate) { return plate->findChild<TokenLabel*>(QStringLiteral("WarningText")); }

}  // namespace

// The model is created in the initializer list because the make functions, the signal connection
// and the first refresh() all come after it and the last two use it at once.
BatteryControlSettingsView::BatteryControlSettingsView(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent),
      model_(std::make_unique<BatteryControlSettingsController>(controller, controller.panelServices().helper, controller.clock(),
                                                                 controller.mainQueue())) {
    setObjectName(QStringLiteral("BatteryControlSettings"));
    auto* card = new SettingsSectionCard("Battery Control", "battery.100.bolt", this);
    rows().addWidget(card);
    QVBoxLayout& inside = card->rows();
    inside.addWidget(makeEnableRow(card));
    inside.addWidget(makeBanner(card));
    inside.addWidget(makeStatusRow(card));
    inside.addWidget(makeTuning(card));
    inside.addWidget(settingsDivider(1, 2, card));
    inside.addWidget(makeDiagnosticsRow(card));
    observer_ = model_->changed.connect([this] { refresh(); });
    refresh();
}

// The subscription is dropped first, so a change raised while the sheet is being dismissed can no
// longer call refresh() on a view that is going away. The sheet is held by a QPointer, which reads
// as null if it has already been deleted.
BatteryControlSettingsView::~BatteryControlSettingsView() {
    observer_ = {};
    if (sheet_) sheet_->dismiss();
}

// Defined here, where the sheet's type is complete, since the header only declares it. Returns
// null when no sheet exists.
HelperPermissionSheet* BatteryControlSettingsView::permissionSheet() const { return sheet_.data(); }

QWidget* BatteryControlSettingsView::makeEnableRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addLayout(titled(row, "Enable battery control", "Set a charge limit, force-discharge, and top up on demand."),
                    1);
    enableSwitch_ = new SwitchToggle(row);
    enableSwitch_->setObjectName(QStringLiteral("EnableBatteryControlSwitch"));
    enableSwitch_->setAccessibleName(QStringLiteral("Enable battery control"));
    // The view is refreshed right after the request, whether or not the model reports a change, so
    // the switch shows what switchOn() says even if the model did not accept the move.
    QObject::connect(enableSwitch_, &SwitchToggle::toggled, this, [this](bool on) {
        model_->setSwitch(on);
        refresh();
    });
    line->addWidget(enableSwitch_, 0, Qt::AlignVCenter);
    return row;
}

QWidget* BatteryControlSettingsView::makeBanner(QWidget* parent) {
    // Both the plate and its label are kept: refresh() shows or hides the first and writes the
    // error into the second.
    banner_ = warningPlate(parent, 11);
    banner_->setObjectName(QStringLiteral("EnableErrorBanner"));
    bannerText_ = plateText(banner_);
    return banner_;
}

QWidget* BatteryControlSettingsView::makeStatusRow(QWidget* parent) {
    statusRow_ = new QWidget(parent);
    statusRow_->setObjectName(QStringLiteral("HelperStatusRow"));
    auto* stack = column(statusRow_, 4);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    statusDot_ = new ColorDot(SystemColors::secondary(), 8, statusRow_);
    line->addWidget(statusDot_, 0, Qt::AlignVCenter);
    statusText_ = settingsText({}, {11}, SystemColors::primary(), statusRow_, true);
    statusText_->setOpacity(0.8);
    statusText_->setObjectName(QStringLiteral("HelperStatusText"));
    line->addWidget(statusText_, 1);
    // One maker serves the three repair buttons; the action is a pointer to a member function of
    // the model. The outer lambda captures by reference because it is used only within this
    // function, while the click handler outlives it and so copies this and the action.
    const auto button = [&](const char* title, void (BatteryControlSettingsController::*action)()) {
        auto* made = new ActionButton(qtext(title), ActionButton::Style::borderless, statusRow_);
        made->setAccessibleName(made->text());
        QObject::connect(made, &QAbstractButton::clicked, this, [this, action] { ((*model_).*action)(); });
        line->addWidget(made, 0, Qt::AlignVCenter);
        return made;
    };
    // All three buttons are created now and refreshStatus() decides which are visible. A hidden
    // widget takes no room in the layout, so the remaining ones close up.
    openLoginItems_ = button("Open Login Items", &BatteryControlSettingsController::openLoginItems);
    resetHelper_ = button("Reset Helper", &BatteryControlSettingsController::resetHelper);
    tryAgain_ = button("Try Again", &BatteryControlSettingsController::tryAgain);
    spinner_ = new ProgressSpinner(SystemColors::secondaryLabel(), 11, 14, statusRow_);
    line->addWidget(spinner_, 0, Qt::AlignVCenter);
    stack->addLayout(line);
    adminCaption_ = settingsText(qtext(BatteryControlSettingsController::adminPasswordCaption), {10},
                                 SystemColors::secondary(), statusRow_, true);
    stack->addWidget(adminCaption_);
    return statusRow_;
}

QWidget* BatteryControlSettingsView::makeTuning(QWidget* parent) {
    // tuning_ has to be set before the calls to makeSlider(), which takes it as the parent of its
    // rows. Having the whole group in one widget lets refreshTuning() show or hide it with a
    // single call.
    tuning_ = new QWidget(parent);
    tuning_->setObjectName(QStringLiteral("BatteryControlTuning"));
    auto* stack = column(tuning_, 9);
    sailingBand_ = makeSlider(*stack, "Sailing band percentage", 1, 20, sailingHelp,
                              &BatteryControlSettingsController::setSailingBand);
    heatThreshold_ = makeSlider(*stack, "Heat protection threshold in Celsius", 32, 45, heatHelp,
                                &BatteryControlSettingsController::setHeatThreshold);
    stack->addWidget(settingsDivider(1, 2, tuning_));
    stack->addWidget(makeClamshellRow(tuning_));
    stack->addWidget(settingsDivider(1, 2, tuning_));
    stack->addWidget(makeSmartTopOffRuleEditor(controller(), tuning_));
    stack->addWidget(settingsDivider(1, 2, tuning_));
    stack->addWidget(makeRemoveRow(tuning_));
    return tuning_;
}

// Makes one labelled slider with its help text, adds it to the given layout and returns pointers
// to the parts that change later. The widgets belong to their Qt parent, so the returned struct
// can be copied freely. Title and value stay empty until refreshTuning() writes them.
BatteryControlSettingsView::SliderRow BatteryControlSettingsView::makeSlider(
    QBoxLayout& rows, const char* accessibleLabel, int lowest, int highest, const char* help,
    void (BatteryControlSettingsController::*store)(double)) {
    auto* owner = new QWidget(tuning_);
    auto* stack = column(owner, 4);
    stack->setContentsMargins(0, 2, 0, 2);
    SliderRow made;
    auto* label = new QHBoxLayout;
    made.title = settingsText({}, {11}, SystemColors::primary(), owner);
    label->addWidget(made.title);
    label->addStretch(1);
    made.value = settingsText({}, {11, FontWeight::medium, FontDesign::monospaced}, SystemColors::secondary(), owner);
    label->addWidget(made.value);
    stack->addLayout(label);
    made.slider = new QSlider(Qt::Horizontal, owner);
    // The range is set before the signal is connected. A new slider stands at 0, so a range of 32
    // to 45 moves it to 32 at once; with the handler already in place, that move would be stored
    // as if the user had chosen 32.
    made.slider->setRange(lowest, highest);
    made.slider->setSingleStep(1);
    // Qt's default page step is 10, which would cross the range from 32 to 45 in two jumps, 42 and
    // then 45. A step of 1 reaches each whole value by page keys too.
    made.slider->setPageStep(1);
    made.slider->setFocusPolicy(Qt::StrongFocus);
    made.slider->setAccessibleName(qtext(accessibleLabel));
    // The slider's whole number is converted to the double that the store function takes. The
    // labels are not touched here; they follow when refreshTuning() runs.
    QObject::connect(made.slider, &QSlider::valueChanged, this, [this, store](int value) {
        ((*model_).*store)(value);
    });
    stack->addWidget(made.slider);
    stack->addWidget(settingsText(qtext(help), {10}, SystemColors::secondary(), owner, true));
    rows.addWidget(owner);
    return made;
}

QWidget* BatteryControlSettingsView::makeClamshellRow(QWidget* parent) {
    auto* owner = new QWidget(parent);
    auto* stack = column(owner, 4);
    stack->setContentsMargins(0, 2, 0, 2);
    auto* line = new QHBoxLayout;
    line->addLayout(titled(owner, clamshellTitle, clamshellSubtitle), 1);
    clamshell_ = new SwitchToggle(owner);
    clamshell_->setObjectName(QStringLiteral("ClamshellDischargeSwitch"));
    clamshell_->setAccessibleName(qtext(clamshellTitle));
    QObject::connect(clamshell_, &SwitchToggle::toggled, this, [this](bool on) { model_->setClamshellDischarge(on); });
    line->addWidget(clamshell_, 0, Qt::AlignVCenter);
    stack->addLayout(line);
    // The warning sits below the switch line in the same column. Its text is fixed and set once
    // here, so refreshTuning() only has to change its visibility.
    clamshellWarning_ = warningPlate(owner, 10);
    clamshellWarning_->setObjectName(QStringLiteral("ClamshellWarning"));
    plateText(clamshellWarning_)->setText(qtext(clamshellWarning));
    clamshellWarning_->setAccessibleName(qtext(clamshellWarning));
    stack->addWidget(clamshellWarning_);
    return owner;
}

QWidget* BatteryControlSettingsView::makeRemoveRow(QWidget* parent) {
    auto* owner = new QWidget(parent);
    auto* line = new QHBoxLayout(owner);
    line->setContentsMargins(0, 0, 0, 0);
    // The leading stretch pushes the button to the far end of the row.
    line->addStretch(1);
    remove_ = settingsSymbolButton(QStringLiteral("Remove Battery Helper"), "trash", {11}, ThemeColors::red(), owner);
    remove_->setObjectName(QStringLiteral("RemoveBatteryHelper"));
    remove_->setAccessibleName(QStringLiteral("Remove battery helper"));
    QObject::connect(remove_, &SettingsPlainButton::clicked, this, [this] { model_->requestRemoval(); });
    line->addWidget(remove_);
    return owner;
}

QWidget* BatteryControlSettingsView::makeDiagnosticsRow(QWidget* parent) {
    auto* owner = new QWidget(parent);
    auto* line = new QHBoxLayout(owner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addLayout(titled(owner, "Diagnostics", "Copy the last 24 hours of Pelmox logs to share in a support ticket."),
                    1);
    copy_ = new SettingsPlainButton(QStringLiteral("Copy diagnostic logs to clipboard"), owner);
    copy_->setObjectName(QStringLiteral("CopyDiagnosticLogs"));
    copy_->label().setSpacing(4);
    // Symbol and text are kept as members because refresh() swaps both when the logs have been
    // copied, and swaps them back once diagnosticsCopied() is false again.
    copySymbol_ = new SymbolView("doc.on.clipboard", {10}, SystemColors::accent(), 1, copy_);
    copyText_ = settingsText(QStringLiteral("Copy diagnostics"), {11}, SystemColors::accent(), copy_);
    copy_->label().addWidget(copySymbol_);
    copy_->label().addWidget(copyText_);
    QObject::connect(copy_, &SettingsPlainButton::clicked, this, [this] { model_->copyDiagnostics(); });
    line->addWidget(copy_, 0, Qt::AlignVCenter);
    return owner;
}

// Reads state from the model and writes it to the widgets, so it can run at any time after
// construction and as often as needed. New state that the card shows belongs here or in the two
// helpers it calls, not in the click handlers.
void BatteryControlSettingsView::refresh() {
    const BatteryControlSettingsController& model = *model_;
    showChecked(*enableSwitch_, model.switchOn());
    enableSwitch_->setEnabled(!model.isWorking());
    const auto& error = model.enableError();
    banner_->setVisible(error.has_value());
    // The optional error is read only when it holds a value. Without one the banner is hidden, and
    // its old text stays in place unseen until the next error replaces it.
    if (error) {
        bannerText_->setText(qtext(*error));
        banner_->setAccessibleName(QStringLiteral("Enable failed: ") + qtext(*error));
    }
    refreshStatus();
    refreshTuning();
    const bool copied = model.diagnosticsCopied();
    copySymbol_->setSymbol(copied ? "checkmark.circle.fill" : "doc.on.clipboard", SystemColors::accent());
    copyText_->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy diagnostics"));
    // The sheet is driven from model state as well: the current payload goes in at each refresh,
    // together with the pointer that tracks the sheet. Both answers go back to the model, so the
    // view makes no decision of its own about permission.
    HelperPermissionSheet::present(
        sheet_, model.permissionPayload(), [this] { model_->permissionPrimary(); },
        [this] { model_->permissionCancel(); }, this);
}

void BatteryControlSettingsView::refreshStatus() {
    const BatteryControlSettingsController& model = *model_;
    const QString text = qtext(model.statusText());
    statusText_->setText(text);
    // The row gets the same text with a prefix, so assistive technology can tell what the status
    // refers to without the dot's colour.
    statusRow_->setAccessibleName(QStringLiteral("Helper status: ") + text);
    statusDot_->setColor(model.statusColor());
    openLoginItems_->setVisible(model.showsOpenLoginItems());
    resetHelper_->setVisible(model.showsResetHelper());
    tryAgain_->setVisible(model.showsTryAgain());
    // Visibility and enabled state are independent: a button may stay visible while work is
    // running but takes no clicks, and the spinner shows for that same time.
    for (ActionButton* button : {openLoginItems_, resetHelper_, tryAgain_}) button->setEnabled(!model.isWorking());
    spinner_->setVisible(model.isWorking());
    adminCaption_->setVisible(model.showsAdminPasswordCaption());
}

void BatteryControlSettingsView::refreshTuning() {
    const BatteryControlSettingsController& model = *model_;
    // The rows below are updated even while the group is hidden, so they hold current values when
    // it appears.
    tuning_->setVisible(model.helperEnabled());
    const auto show = [](SliderRow& row, std::int64_t value, const char* title, const char* unit) {
        // Without the blocker, setValue() would emit valueChanged and the handler from
        // makeSlider() would store the value in the model again, in the middle of a refresh. The
        // block ends when this lambda returns.
        const QSignalBlocker quiet(row.slider);
        row.slider->setValue(static_cast<int>(value));
        // The text is made from the model's value, not from the slider's position. The slider
        // bounds what it is given: for a range of 32 to 45, a value of 50 puts the handle at 45
        // while the text is still built from 50.
        const QString valueText = qtext(AdvancedBatteryControlRules::sliderValueText(value, unit));
        row.title->setText(qtext(title) + valueText);
        row.value->setText(valueText);
    };
    show(sailingBand_, model.sailingBand(), "Sailing band: ", "%");
    show(heatThreshold_, model.heatThreshold(), "Heat protection at: ", "°C");
    // The description spells the unit out in words, so a value of 5 is read as "5 percent" instead
    // of relying on the sign.
    sailingBand_.slider->setAccessibleDescription(QString::number(model.sailingBand()) + QStringLiteral(" percent"));
    heatThreshold_.slider->setAccessibleDescription(QString::number(model.heatThreshold()) +
                                                    QStringLiteral(" degrees Celsius"));
    showChecked(*clamshell_, model.clamshellDischarge());
    clamshellWarning_->setVisible(model.showsClamshellWarning());
    remove_->setEnabled(!model.isWorking());
}

}  // namespace pelmox
