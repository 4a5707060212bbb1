#pragma once

#include <vector>

#include <QWidget>

#include "ViewModels/Charts/PowerFlow/PowerFlowHeader.h"

class QHBoxLayout;

namespace pelmox {

class TokenLabel;
class ValueUnitLine;

// The power flow chart's top row: its cells (net, power in, load and, when known, the bus) side
// by side, sharing the width, with thin rules between them, on a faint rounded panel. The row
// keeps the height of its content. The compact (popover) layout has smaller values. Main thread
// only.
class PowerFlowHeaderRow final : public QWidget {
  public:
    explicit PowerFlowHeaderRow(QWidget* parent = nullptr);

    void setHeader(const PowerFlowHeader& header, bool compact);
    const PowerFlowHeader& header() const { return header_; }
    bool compact() const { return compact_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void rebuild();
    void showFigures();

    QHBoxLayout* row_ = nullptr;
    std::vector<ValueUnitLine*> values_;
    std::vector<TokenLabel*> details_;  // null for a cell without a detail line
    PowerFlowHeader header_;
    bool compact_ = false;
    bool built_ = false;
};

}  // namespace pelmox
