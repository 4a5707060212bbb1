#pragma once

#include "Views/Settings/SettingsSectionBody.h"

class QComboBox;

namespace pelmox {

class TokenLabel;

// The Data section: how long history is kept, how often process energy is sampled, and, once
// read, the database's size and sample count.
class DataSettingsSection final : public SettingsSectionBody {
  public:
    explicit DataSettingsSection(SettingsPanelController& controller, QWidget* parent = nullptr);
    void refresh() override;

  private:
    QComboBox* retention_ = nullptr;
    QComboBox* sampling_ = nullptr;
    QWidget* databaseRow_ = nullptr;
    TokenLabel* databaseText_ = nullptr;
};

}  // namespace pelmox
