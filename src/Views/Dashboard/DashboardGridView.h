#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "Platform/Concurrency/Signal.h"

class QMimeData;

namespace pelmox {

class DashboardCardBodies;
class DashboardCardView;
class DashboardCardReorder;
class DashboardContentModel;
class DashboardDragMarks;
class DashboardFlowLayout;
struct DashboardEnvironment;
struct DashboardGridItem;

// The cards of the dashboard in the content's order, every card two columns wide and two rows
// tall in a four-column flow layout, padded 20 points at the sides, 10 above and 24 below. A card
// keeps its widget (and its body's state) while it stays in the list, also when it moves; cards
// that leave the list are deleted, new ones get their body from `bodies`.
//
// The user reorders the cards by dragging one over another, by each card's context menu and by
// its accessibility actions (DashboardCardReorder); the cards glide to their new cells. Only the
// grid's own card drags are taken: a drag carries the card's id as plain text and a private
// mark of this grid, and anything else dragged in is refused. Main thread only.
class DashboardGridView final : public QWidget {
  public:
    // The private format of a card drag; its data names the grid the drag started from.
    static constexpr const char* cardDragFormat = "application/x-pelmox-dashboard-card";

    DashboardGridView(const DashboardEnvironment& environment, DashboardContentModel& content,
                      const DashboardCardBodies& bodies, QWidget* parent = nullptr);
    ~DashboardGridView() override;

    void setCards(const std::vector<DashboardGridItem>& cards);

    // The cards in grid order.
    std::vector<DashboardCardView*> cards() const;
    DashboardCardView* card(const std::string& id) const;
    DashboardFlowLayout& flowLayout() const { return *layout_; }
    DashboardCardReorder& reorder() const { return *reorder_; }
    DashboardDragMarks& dragMarks() const { return *marks_; }

    // The reorders of the menu and the accessibility actions, animated.
    void moveCard(const std::string& id, long delta);
    void moveCardTo(const std::string& id, std::size_t position);
    // What a drag of the card carries (tests make drops of it without a drag).
    std::unique_ptr<QMimeData> dragPayload(const std::string& id) const;
    // Drags the card until it is dropped or cancelled; no card stays marked afterwards.
    void dragCard(const std::string& id);
    // The card as the drag shows it: scaled down to fit 320 × 240 (never up), corners rounded.
    static QPixmap dragPreview(DashboardCardView& card);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool isOwnCardDrag(const QDropEvent& event) const;
    // The pointer is over the card at `point`, or over none.
    void hover(const QPoint& point);
    void showDragMarks();
    void attachReordering(DashboardCardView& card);

  private:
    const DashboardEnvironment& environment_;
    DashboardContentModel& content_;
    const DashboardCardBodies& bodies_;
    DashboardFlowLayout* layout_ = nullptr;
    std::map<std::string, QPointer<DashboardCardView>> byId_;
    std::unique_ptr<DashboardCardReorder> reorder_;
    DashboardDragMarks* marks_ = nullptr;
    // Marks this grid's drags; random, so no other program or window can forge one.
    QByteArray dragToken_;
    // The card the drag hovers, as the grid last reported it.
    std::optional<std::string> hovered_;
    // Set while a move of the grid's own runs: the next placement glides.
    bool reordering_ = false;
    // Last: end before the rest goes.
    std::vector<Subscription> observers_;
};

}  // namespace pelmox
