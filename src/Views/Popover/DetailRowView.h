#pragma once

#include <QWidget>

#include "ViewModels/Popover/DetailRow.h"

namespace pelmox {

class SymbolView;
class TokenLabel;

// One detail row of the popover: the label at 12 pt, primary at 0.7, on the left; the value at
// the trailing edge (after its symbol, when it has one); the row's tip on the whole row. A value
// too long for the row ends in "…"; the label keeps its width.
class DetailRowView final : public QWidget {
  public:
    explicit DetailRowView(const DetailRow& row, QWidget* parent = nullptr);

    const DetailRow& row() const { return row_; }
    // Whether `row` differs from the shown one in its value and value colour alone, so that
    // setRow can take it.
    bool canShow(const DetailRow& row) const;
    // Shows `row`'s value and value colour; canShow(row) must hold.
    void setRow(const DetailRow& row);

    TokenLabel& label() const { return *label_; }
    TokenLabel& value() const { return *value_; }
    SymbolView* symbol() const { return symbol_; }

  private:
    DetailRow row_;
    TokenLabel* label_ = nullptr;
    SymbolView* symbol_ = nullptr;
    TokenLabel* value_ = nullptr;
};

}  // namespace pelmox
