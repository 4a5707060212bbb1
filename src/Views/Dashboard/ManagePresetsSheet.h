#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "Models/Settings/DashboardPreset.h"
#include "Platform/Concurrency/Signal.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QStackedWidget;

namespace pelmox {

class LiveSettings;

// The window-modal sheet, 400 × 300, that renames and deletes layout presets: "Manage Presets"
// with "Done", then one row per stored preset (name, "Active" badge, card count and date, rename
// and delete buttons) or "No presets saved". At most one row is in rename mode; a duplicate name
// keeps it open with a message. Redraws whenever the settings are published. Main thread only.
class ManagePresetsSheet final : public QDialog {
  public:
    explicit ManagePresetsSheet(LiveSettings& settingsManager, QWidget* parent = nullptr);
    ~ManagePresetsSheet() override;

    // The pencil of a row.
    void startRename(const DashboardPreset& preset);
    void commitRename(const DashboardPreset& preset);
    void cancelRename();
    void deletePreset(const DashboardPreset& preset);

    const std::optional<UUID>& editingId() const { return editingId_; }
    const std::optional<std::string>& renameError() const { return renameError_; }
    QPushButton& doneButton() const { return *done_; }
    // The rename field while a row is in rename mode.
    QLineEdit* renameField() const { return renameField_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuildRows();
    QWidget* makeBrowseRow(const DashboardPreset& preset, bool active, QWidget* parent);
    QWidget* makeRenameRow(const DashboardPreset& preset, QWidget* parent);

    LiveSettings& settings_;
    QPushButton* done_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLineEdit* renameField_ = nullptr;
    std::optional<UUID> editingId_;
    std::string editName_;
    std::optional<std::string> renameError_;
    // Last: end before the widgets go.
    std::vector<Subscription> observers_;
};

}  // namespace pelmox
