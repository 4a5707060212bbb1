#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "Platform/Values/Color.h"
#include "ViewModels/Dashboard/MetricCardContent.h"
#include "ViewModels/Dashboard/MetricStyle.h"

namespace pelmox {

class LineLimitedLabel;
class SymbolView;
class TokenLabel;

// One line of a card: a symbol, a label and the value at the trailing edge. The label keeps its
// full width; the value ends in "…" when it runs out of room (with `wraps`, after three
// right-aligned lines, the symbol and label then staying at the top). Main thread only.
class MetricRow final : public QWidget {
  public:
    using Content = MetricRowContent;

    explicit MetricRow(Content content, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    // A new value (and status or colour); the symbol, label and wrapping stay.
    void setValue(std::string value, MetricStatus status = MetricStatus::neutral,
                  std::optional<Color> valueColor = std::nullopt);

    TokenLabel& label() const { return *label_; }
    // The value's text as drawn now (elided where it is).
    QString shownValue() const;
    // The value's colour token.
    Color valueColor() const;
    QWidget& valueWidget() const;

  private:
    void showValue();

    Content content_;
    SymbolView* icon_ = nullptr;
    TokenLabel* label_ = nullptr;
    TokenLabel* value_ = nullptr;           // one line
    LineLimitedLabel* wrappedValue_ = nullptr;  // with `wraps`
};

}  // namespace pelmox
