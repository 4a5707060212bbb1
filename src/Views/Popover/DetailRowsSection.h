#pragma once

#include <vector>

#include <QString>
#include <QWidget>

#include "ViewModels/Popover/DetailRow.h"

namespace pelmox {

class DetailRowsView;
class TokenLabel;

// The content of a popover section made of detail rows: the rows 16 points in from both sides,
// `verticalPadding` above and below, and, when given, a footnote under the rows (10 pt, faint,
// wrapped, 4 points below the last row).
class DetailRowsSection final : public QWidget {
  public:
    static constexpr int horizontalPadding = 16;

    explicit DetailRowsSection(int verticalPadding = 0, const QString& footnote = {},
                               QWidget* parent = nullptr);

    void setRows(const std::vector<DetailRow>& rows);

    DetailRowsView& rows() const { return *rows_; }
    // Null without a footnote.
    TokenLabel* footnote() const { return footnote_; }

  private:
    DetailRowsView* rows_ = nullptr;
    TokenLabel* footnote_ = nullptr;
};

}  // namespace pelmox
