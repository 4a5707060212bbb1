#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "Platform/Values/Color.h"

namespace pelmox {

class TokenLabel;

// The battery card's header accessory: "State of Charge" and the day's range ("20% — 80%") in
// the range's tint, spoken as one element. Main thread only.
class SoCRangeAccessoryLabel final : public QWidget {
  public:
    SoCRangeAccessoryLabel(const std::string& rangeText, std::optional<Color> valueTint, QWidget* parent = nullptr);

    TokenLabel& title() const { return *title_; }
    TokenLabel& range() const { return *range_; }

  private:
    TokenLabel* title_ = nullptr;
    TokenLabel* range_ = nullptr;
};

}  // namespace pelmox
