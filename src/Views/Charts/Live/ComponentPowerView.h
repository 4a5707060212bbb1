#pragma once

#include <vector>

#include <QWidget>

#include "ViewModels/Charts/Live/ComponentPowerBreakdown.h"

class QVBoxLayout;

namespace pelmox {

class BreakdownBar;
class BreakdownRowView;

// The live component breakdown (ComponentPowerBreakdown): the share bar, the component rows, a
// divider, the four summary rows and, when the rails report them, a divider and the flow rows;
// the waiting message before the first reading. Every row and the bar carry their tip; each row
// is spoken as "<label>, <value>". Hosts call setInputs with the view model's latest values
// whenever it publishes; rows are reused while their labels stay. Texts follow the window's type
// size (FontScaling.h). Main thread only.
class ComponentPowerView final : public QWidget {
  public:
    explicit ComponentPowerView(QWidget* parent = nullptr);
    ~ComponentPowerView() override;

    void setInputs(ComponentPowerInputs inputs);
    const ComponentPowerBreakdown& breakdown() const { return breakdown_; }

  private:
    struct RowGroup;

    void buildEmptyState(QVBoxLayout& root);
    void buildContent(QVBoxLayout& root);
    void rebuild();

    ComponentPowerBreakdown breakdown_{{}};
    QWidget* emptyState_ = nullptr;
    QWidget* content_ = nullptr;
    BreakdownBar* bar_ = nullptr;
    QWidget* flowDivider_ = nullptr;
    std::vector<std::unique_ptr<RowGroup>> groups_;  // components, summary, flow
};

}  // namespace pelmox
