#pragma once

#include <vector>

#include <QWidget>

#include "ViewModels/Popover/DetailRow.h"

class QVBoxLayout;

namespace pelmox {

class DetailRowView;

// A leading-aligned stack of detail rows, 2 points apart, without margins (the section pads
// it). Given a new table it keeps each row widget whose label, tip and shape still match and
// changes only its value, so a new reading neither rebuilds the rows nor closes an open tip.
class DetailRowsView final : public QWidget {
  public:
    static constexpr int spacing = 2;

    explicit DetailRowsView(QWidget* parent = nullptr);

    void setRows(const std::vector<DetailRow>& rows);

    // The rows shown, top to bottom.
    const std::vector<DetailRowView*>& rows() const { return rows_; }

  private:
    void drop(DetailRowView& row);

    QVBoxLayout* layout_ = nullptr;
    std::vector<DetailRowView*> rows_;
};

}  // namespace pelmox
