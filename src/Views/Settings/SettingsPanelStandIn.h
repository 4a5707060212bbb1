#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

class QPushButton;

namespace pelmox {

// Stands where the settings panel goes until it is built: a back control, the title and a line
// saying the panel is not available yet (naming the section asked for, if any) and where the
// settings are edited until it is.
class SettingsPanelStandIn final : public QWidget {
  public:
    SettingsPanelStandIn(std::optional<std::string> scrollTarget, std::function<void()> close,
                         QWidget* parent = nullptr);

    const std::optional<std::string>& scrollTarget() const { return scrollTarget_; }
    QPushButton& backButton() const { return *back_; }

  private:
    std::optional<std::string> scrollTarget_;
    QPushButton* back_ = nullptr;
};

}  // namespace pelmox
