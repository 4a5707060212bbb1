#pragma once

#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "ViewModels/Dashboard/DashboardPresetActions.h"
#include "Views/Dashboard/ManagePresetsSheet.h"
#include "Views/Dashboard/SavePresetSheet.h"

class QMenu;

namespace pelmox {

class DashboardContentModel;
class DashboardToolbarButton;
class LiveSettings;

// Fills `menu` with the header section and `entries`; each entry's action carries its index.
void fillLayoutPresetMenu(QMenu& menu, const std::vector<DashboardPresetActions::MenuEntry>& entries);

// The dashboard toolbar's "Layout Presets" menu: the stored presets (the active one checked),
// "Update “…”", "Save Current Layout…", "Manage Presets…" and "Reset to Default", each entry
// present only when it applies. Applying a preset also reorders the grid's live card list.
// The naming and management sheets are window-modal over the dashboard. Main thread only.
class LayoutPresetMenu final : public QObject {
  public:
    LayoutPresetMenu(LiveSettings& settingsManager, DashboardContentModel& content, QWidget* buttonParent);
    ~LayoutPresetMenu() override;

    DashboardToolbarButton& button() const { return *button_; }
    // The menu as it would open now (rebuilt from the settings on every opening).
    QMenu& menu();
    SavePresetSheet* saveSheet() const { return saveSheet_.data(); }
    ManagePresetsSheet* manageSheet() const { return manageSheet_.data(); }

    void presentSaveSheet();
    void presentManageSheet();

  private:
    void rebuildMenu();
    void choose(const DashboardPresetActions::MenuEntry& entry);
    void applyPreset(const UUID& id);
    std::vector<std::string> liveIds() const;
    void closeSaveSheet();

    LiveSettings& settings_;
    DashboardContentModel& content_;
    DashboardToolbarButton* button_ = nullptr;
    QMenu* menu_ = nullptr;
    std::vector<DashboardPresetActions::MenuEntry> entries_;
    // The naming sheet's text; emptied before each presentation.
    std::string newPresetName_;
    QPointer<SavePresetSheet> saveSheet_;
    QPointer<ManagePresetsSheet> manageSheet_;
};

}  // namespace pelmox
