/*
 * Copies the row items out of a card's mixed item list, skipping dividers and profile lines.
 */
#include "ViewModels/Dashboard/MetricCardContent.h"

namespace pelmox {

std::vector<MetricRowContent> MetricCardContent::rows() const {
    std::vector<MetricRowContent> rows;
    for (const MetricCardItem& item : items) {
        if (item.kind == MetricCardItem::Kind::row) rows.push_back(item.row);
    }
    return rows;
}

}  // namespace pelmox
