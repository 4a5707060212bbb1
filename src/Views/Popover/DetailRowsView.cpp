#include "Views/Popover/DetailRowsView.h"

#include <QVBoxLayout>

#include "Views/Popover/DetailRowView.h"

namespace pelmox {

void DetailRowsView::drop(DetailRowView& row) {
    // Out of the layout at once, so the rows inserted after it take their places in order.
    layout_->removeWidget(&row);
    row.hide();
    row.deleteLater();
}

DetailRowsView::DetailRowsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DetailRows"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
}

void DetailRowsView::setRows(const std::vector<DetailRow>& rows) {
    std::vector<DetailRowView*> shown;
    shown.reserve(rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        DetailRowView* view = index < rows_.size() ? rows_[index] : nullptr;
        if (view && view->canShow(rows[index])) {
            view->setRow(rows[index]);
        } else {
            if (view) drop(*view);
            view = new DetailRowView(rows[index], this);
            layout_->insertWidget(static_cast<int>(index), view);
            view->show();
        }
        // A reserved row keeps its height, empty.
        view->setVisible(!rows[index].reserved);
        shown.push_back(view);
    }
    for (std::size_t index = rows.size(); index < rows_.size(); ++index) drop(*rows_[index]);
    rows_ = std::move(shown);
}

}  // namespace pelmox
