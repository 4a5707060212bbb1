#include "Views/Dashboard/DashboardGridView.h"

#include <algorithm>

#include "Platform/Values/NumericConversion.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Dashboard/DashboardFlowPlacement.h"
#include "Views/Dashboard/DashboardCardBodies.h"
#include "Views/Dashboard/DashboardCardView.h"
#include "Views/Dashboard/DashboardFlowLayout.h"

namespace pelmox {
namespace {

using Metrics = DashboardGridMetrics;

int points(double value) { return clampedRoundedInteger<int>(value); }

}  // namespace

DashboardGridView::DashboardGridView(const DashboardEnvironment& environment, DashboardContentModel& content,
                                     const DashboardCardBodies& bodies, QWidget* parent)
    : QWidget(parent), environment_(environment), content_(content), bodies_(bodies) {
    setObjectName(QStringLiteral("DashboardGrid"));
    layout_ = new DashboardFlowLayout(Metrics::spacing, Metrics::cellHeight, this);
    layout_->setContentsMargins(points(Metrics::paddingLeft), points(Metrics::paddingTop),
                                points(Metrics::paddingRight), points(Metrics::paddingBottom));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DashboardGridView::setCards(const std::vector<DashboardGridItem>& cards) {
    // Cards that left the list go; the others stay as they are.
    for (auto it = byId_.begin(); it != byId_.end();) {
        const bool kept = std::any_of(cards.begin(), cards.end(),
                                      [&](const DashboardGridItem& item) { return item.id() == it->first; });
        if (kept && it->second) {
            ++it;
            continue;
        }
        if (it->second) {
            layout_->removeWidget(it->second);
            delete it->second.data();
        }
        it = byId_.erase(it);
    }
    for (const DashboardGridItem& item : cards) {
        const std::string id(item.id());
        if (auto found = byId_.find(id); found != byId_.end()) {
            found->second->setItem(item);
            continue;
        }
        auto* view = new DashboardCardView(item, bodies_.make({environment_, content_, item}), this);
        byId_[id] = view;
        layout_->addWidget(view, Metrics::cardSpan);
        view->show();
    }
    // The layout's items in the list's order.
    std::vector<int> order;
    order.reserve(cards.size());
    for (const DashboardGridItem& item : cards) {
        order.push_back(layout_->indexOf(byId_.at(std::string(item.id()))));
    }
    layout_->reorder(order);
    updateGeometry();
}

std::vector<DashboardCardView*> DashboardGridView::cards() const {
    std::vector<DashboardCardView*> views;
    for (int i = 0; i < layout_->count(); ++i) {
        if (auto* view = dynamic_cast<DashboardCardView*>(layout_->itemAt(i)->widget())) views.push_back(view);
    }
    return views;
}

DashboardCardView* DashboardGridView::card(const std::string& id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second.data();
}

}  // namespace pelmox
