/*
 * Builds the rows for the habit score, the carbon estimate and the calendar prediction, with some
 * rows depending on others. Choices go to the controller, and refresh() reads the settings back
 * and decides which dependent rows are visible. The region follows the carbon switch, the caption
 * follows the prediction switch, and the banner also needs calendar access to be denied.
 */
#include "Views/Settings/InsightsSettingsSection.h"

#include <QComboBox>
#include <QHBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

InsightsSettingsSection::InsightsSettingsSection(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("InsightsSettings"));
    habitScore_ = addToggleRow(rows(), QStringLiteral("Show Habit Score"), [this](bool on) {
        this->controller().update([on](PelmoxSettings& record) { record.showHabitScore = on; });
    });
    carbon_ = addToggleRow(rows(), QStringLiteral("Show CO\u2082 Estimate"), [this](bool on) {
        this->controller().update([on](PelmoxSettings& record) { record.showCarbonFootprint = on; });
    });
    region_ = addPickerRow(rows(), QStringLiteral("Region"), enumOptionLabels<CarbonRegion>(), [this](int index) {
        // The position is looked up in allCases, so the option labels must be listed in that same
        // order.
        const auto region = allCases<CarbonRegion>()[static_cast<std::size_t>(index)];
        this->controller().update([region](PelmoxSettings& record) { record.carbonRegion = region; });
    });
    // Unlike the switches above, this one has its own controller method and doesn't edit the
    // record directly.
    prediction_ = addToggleRow(rows(), QStringLiteral("Calendar Battery Prediction"),
                               [this](bool on) { this->controller().setCalendarPrediction(on); });
    auto* caption = settingsText(QStringLiteral("Predicts battery level at your next calendar event"), {10},
                                 SystemColors::primary(), this, true);
    caption->setOpacity(0.3);
    caption->setObjectName(QStringLiteral("CalendarPredictionCaption"));
    // The label is styled through the local pointer because the member is a plain QWidget, which
    // has no setOpacity(). refresh() needs it only to show or hide the caption.
    caption_ = caption;
    rows().addWidget(caption_);
    banner_ = makeCalendarPermissionBanner();
    rows().addWidget(banner_);
    refresh();
}

// Builds the banner once and returns it for the caller to place; it doesn't check the permission
// itself, which is left to refresh().
QWidget* InsightsSettingsSection::makeCalendarPermissionBanner() {
    auto* banner = new QWidget(this);
    banner->setObjectName(QStringLiteral("CalendarPermissionBanner"));
    auto* stack = new QVBoxLayout(banner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    // Top alignment keeps the symbol beside the first line when the message wraps, and the
    // message's stretch of 1 gives it the remaining width.
    line->addWidget(new SymbolView("calendar.badge.exclamationmark", {10}, ThemeColors::orange(), 1, banner), 0,
                    Qt::AlignTop);
    line->addWidget(settingsText(QStringLiteral("Calendar access is disabled \u2014 predictions can't run until you "
                                                "allow Pelmox in System Settings."),
                                 {10}, ThemeColors::orange(), banner, true),
                    1);
    stack->addLayout(line);
    auto* open = new SettingsPlainButton(QStringLiteral("Open Calendar Settings"), banner);
    open->setObjectName(QStringLiteral("OpenCalendarSettingsButton"));
    open->label().addWidget(settingsText(QStringLiteral("Open Calendar Settings"), {10}, SystemColors::accent(), open));
    QObject::connect(open, &SettingsPlainButton::clicked, this, [this] { controller().openCalendarSettings(); });
    // Left alignment keeps the button at its natural width; otherwise the layout would stretch it,
    // and its clickable area, across the banner.
    stack->addWidget(open, 0, Qt::AlignLeft);
    return banner;
}

void InsightsSettingsSection::refresh() {
    const PelmoxSettings settings = controller().settings();
    showChecked(*habitScore_, settings.showHabitScore);
    showChecked(*carbon_, settings.showCarbonFootprint);
    // Hiding the parent removes the whole row with its title. The selection below is still updated
    // while hidden, so the region is right when the row returns.
    region_->parentWidget()->setVisible(settings.showCarbonFootprint);
    showSelected(*region_, enumOptionIndex(settings.carbonRegion));
    showChecked(*prediction_, settings.calendarPredictionEnabled);
    caption_->setVisible(settings.calendarPredictionEnabled);
    // Denied access alone isn't enough: with the prediction off the banner stays hidden, since
    // nothing then needs the calendar.
    banner_->setVisible(settings.calendarPredictionEnabled && controller().calendarAccessDenied());
}

}  // namespace pelmox
