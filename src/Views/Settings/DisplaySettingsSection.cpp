/*
 * Builds the display pickers and switches, each of which writes its choice into the settings
 * record through the controller. The menu-bar picker is filled at run time from the modes the
 * controller offers, while the other pickers use fixed enum lists. refresh() reads everything
 * back, rebuilds the mode list when it has changed and shows or hides the developer rows together.
 */
#include "Views/Settings/DisplaySettingsSection.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/SwitchToggle.h"

namespace pelmox {
namespace {

using Field = bool PelmoxSettings::*;

// The length is passed along with the pointer, so the conversion doesn't depend on a terminating
// zero.
QString modeLabel(MenuBarMode mode) {
    const auto raw = rawValue(mode);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

}  // namespace

DisplaySettingsSection::DisplaySettingsSection(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("DisplaySettings"));
    // The picker starts without items; refresh() fills it. Item positions are indexes into
    // offeredModes_, so the two must keep the same order, and a position past the end of the list
    // is ignored.
    menuBarMode_ = addPickerRow(rows(), QStringLiteral("Menu Bar Mode"), {}, [this](int index) {
        if (index >= static_cast<int>(offeredModes_.size())) return;
        const MenuBarMode mode = offeredModes_[static_cast<std::size_t>(index)];
        this->controller().update([mode](PelmoxSettings& record) { record.menuBarMode = mode; });
    });
    // A pointer to member lets one handler serve several boolean settings. The handler captures it
    // by value because it outlives this constructor. The toggle's parent is the whole row, title
    // included, and is collected so that refresh() can hide it.
    const auto developerToggle = [this](const char* title, Field field) {
        SwitchToggle* toggle = addToggleRow(rows(), QString::fromUtf8(title), [this, field](bool on) {
            this->controller().update([field, on](PelmoxSettings& record) { record.*field = on; });
        });
        developerRows_.push_back(toggle->parentWidget());
        return toggle;
    };
    colorCoding_ = developerToggle("Color Coding", &PelmoxSettings::menuBarColorEnabled);
    borders_ = developerToggle("Container Borders", &PelmoxSettings::showContainerBorders);
    smoothing_ = developerToggle("Smooth Charts", &PelmoxSettings::chartSmoothing);
    stacked_ = developerToggle("Stacked System Power", &PelmoxSettings::chartStackedComponents);
    colorBlind_ = addPickerRow(rows(), QStringLiteral("Color-blind Mode"), enumOptionLabels<ColorBlindMode>(),
                               [this](int index) {
                                   // The index is looked up in allCases, so the labels given to
                                   // the picker must follow that same order.
                                   const auto mode = allCases<ColorBlindMode>()[static_cast<std::size_t>(index)];
                                   this->controller().update([mode](PelmoxSettings& record) { record.colorBlindMode = mode; });
                               });
    // The colour-blind picker isn't made by the helper above, so its row has to join the developer
    // rows by hand.
    developerRows_.push_back(colorBlind_->parentWidget());
    idleTime_ = addToggleRow(rows(), QStringLiteral("Show Idle Time on Graphs"), [this](bool on) {
        this->controller().update([on](PelmoxSettings& record) { record.setShowIdleTimeOnGraphs(on); });
    });
    temperature_ = addPickerRow(rows(), QStringLiteral("Temperature"), enumOptionLabels<TemperatureUnit>(),
                                [this](int index) {
                                    const auto unit = allCases<TemperatureUnit>()[static_cast<std::size_t>(index)];
                                    this->controller().update([unit](PelmoxSettings& record) { record.temperatureUnit = unit; });
                                });
    refresh();
}

void DisplaySettingsSection::refresh() {
    const PelmoxSettings settings = controller().settings();
    const auto offered = controller().offeredMenuBarModes();
    // The items are rebuilt only when the offered modes differ from the last ones, so an ordinary
    // refresh leaves the list alone.
    if (offered != offeredModes_) {
        offeredModes_ = offered;
        // Clearing and refilling a combo box changes its current index, which a handler could
        // mistake for a choice by the user. The blocker silences the signals until the end of this
        // block.
        const QSignalBlocker quiet(menuBarMode_);
        menuBarMode_->clear();
        for (const MenuBarMode mode : offeredModes_) menuBarMode_->addItem(modeLabel(mode));
        // Qt selects the first item added to an empty combo box. Resetting to -1 leaves nothing
        // selected if the shown mode isn't among those offered.
        menuBarMode_->setCurrentIndex(-1);
    }
    const MenuBarMode shown = controller().shownMenuBarMode();
    for (std::size_t i = 0; i < offeredModes_.size(); ++i) {
        if (offeredModes_[i] == shown) showSelected(*menuBarMode_, static_cast<int>(i));
    }
    const bool developer = controller().developerMode();
    for (QWidget* row : developerRows_) row->setVisible(developer);
    showChecked(*colorCoding_, settings.menuBarColorEnabled);
    showChecked(*borders_, settings.showContainerBorders);
    showChecked(*smoothing_, settings.chartSmoothing);
    showChecked(*stacked_, settings.chartStackedComponents);
    showSelected(*colorBlind_, enumOptionIndex(settings.colorBlindMode));
    showChecked(*idleTime_, settings.showIdleTimeOnGraphs());
    showSelected(*temperature_, enumOptionIndex(settings.temperatureUnit));
}

}  // namespace pelmox
