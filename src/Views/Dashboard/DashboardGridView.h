#pragma once

#include <map>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

namespace pelmox {

class DashboardCardBodies;
class DashboardCardView;
class DashboardContentModel;
class DashboardFlowLayout;
struct DashboardEnvironment;
struct DashboardGridItem;

// The cards of the dashboard in the content's order, every card two columns wide and two rows
// tall in a four-column flow layout, padded 20 points at the sides, 10 above and 24 below. A card
// keeps its widget (and its body's state) while it stays in the list, also when it moves; cards
// that leave the list are deleted, new ones get their body from `bodies`. Main thread only.
class DashboardGridView final : public QWidget {
  public:
    DashboardGridView(const DashboardEnvironment& environment, DashboardContentModel& content,
                      const DashboardCardBodies& bodies, QWidget* parent = nullptr);

    void setCards(const std::vector<DashboardGridItem>& cards);

    // The cards in grid order.
    std::vector<DashboardCardView*> cards() const;
    DashboardCardView* card(const std::string& id) const;
    DashboardFlowLayout& flowLayout() const { return *layout_; }

  private:
    const DashboardEnvironment& environment_;
    DashboardContentModel& content_;
    const DashboardCardBodies& bodies_;
    DashboardFlowLayout* layout_ = nullptr;
    std::map<std::string, QPointer<DashboardCardView>> byId_;
};

}  // namespace pelmox
