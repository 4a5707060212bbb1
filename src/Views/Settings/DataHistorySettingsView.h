#pragma once

#include <vector>

#include "Views/Settings/SettingsSectionBody.h"

class QCheckBox;
class QDateTimeEdit;
class QAbstractButton;

namespace pelmox {

class HistoryExportController;
class ProgressSpinner;
class SettingsPlainButton;
class TokenLabel;

// The Data & History section: the range presets, From and To, one checkbox per series, the
// format, and the Export row with its spinner, Cancel and status text.
class DataHistorySettingsView final : public SettingsSectionBody {
  public:
    explicit DataHistorySettingsView(SettingsPanelController& controller, QWidget* parent = nullptr);
    void refresh() override;

  private:
    HistoryExportController& exporter() const;
    QWidget* makePresetRow();
    QDateTimeEdit* addDateRow(const QString& label, bool isFrom);
    QWidget* makeFormatRow();
    QWidget* makeExportRow();

    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
    std::vector<QCheckBox*> series_;
    std::vector<QAbstractButton*> formats_;
    SettingsPlainButton* export_ = nullptr;
    TokenLabel* exportTitle_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    SettingsPlainButton* cancel_ = nullptr;
    TokenLabel* status_ = nullptr;
};

}  // namespace pelmox
