#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "ViewModels/Dashboard/MetricCardContent.h"

class QVBoxLayout;

namespace pelmox {

class CardBodyRefresh;
class LineLimitedLabel;
class MetricHeadline;
class MetricRow;
class PowerViewModel;

// The charger's USB-PD profiles: a blue symbol, "USB-PD" and the offers at the trailing edge,
// wrapping onto more lines where the card is narrow.
class USBPDProfileLine final : public QWidget {
  public:
    explicit USBPDProfileLine(const std::string& profiles, QWidget* parent = nullptr);
    LineLimitedLabel& profiles() const { return *profiles_; }

  private:
    LineLimitedLabel* profiles_ = nullptr;
};

// A card body made of a headline, a divider and rows (the battery, lifetime-statistics and
// adapter cards): a leading-aligned stack with spacing 8. A new content whose items keep their
// kinds and labels only updates the values; any other change rebuilds the items. Main thread.
class MetricCardBody final : public QWidget {
  public:
    explicit MetricCardBody(QWidget* parent = nullptr);
    // Follows the view model: `derive` is asked again after each new reading or display state.
    MetricCardBody(PowerViewModel& viewModel, std::function<MetricCardContent()> derive, QWidget* parent = nullptr);
    ~MetricCardBody() override;

    void setContent(MetricCardContent content);
    const MetricCardContent& content() const { return content_; }
    MetricHeadline& headline() const { return *headline_; }
    // The rows shown now, in order.
    const std::vector<MetricRow*>& rows() const { return rows_; }
    USBPDProfileLine* profileLine() const { return profileLine_; }

  private:
    void buildItems();
    bool sameShape(const MetricCardContent& content) const;

    MetricCardContent content_;
    QVBoxLayout* stack_ = nullptr;
    MetricHeadline* headline_ = nullptr;
    std::vector<QWidget*> itemWidgets_;
    std::vector<MetricRow*> rows_;
    USBPDProfileLine* profileLine_ = nullptr;
    std::unique_ptr<CardBodyRefresh> refresh_;  // last: ends before the rows go
};

}  // namespace pelmox
