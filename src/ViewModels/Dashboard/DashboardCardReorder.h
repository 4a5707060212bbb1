#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/Published.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"

namespace pelmox {

class LiveSettings;

// The user's reordering of the card grid, without Qt: moves by the context menu and the
// accessibility actions, and the drag of one card over the others. Every move rewrites the
// content's card list in place; a finished edit is stored (DashboardLayoutPersistence).
//
// A drag moves the dragged card live each time the pointer enters another card; the order
// reached is stored once, when the drag is released anywhere on the grid. A drag that ends
// elsewhere or is cancelled (Escape) clears the marks and puts the cards back in the order they
// had when it started; nothing is stored. Cards are found by id; a missing id moves nothing. Main thread only; the content and
// the settings outlive the reorderer.
class DashboardCardReorder {
  public:
    DashboardCardReorder(DashboardContentModel& content, LiveSettings& settings);

    // The card being dragged by this grid, and the card the drag hovers.
    Published<std::optional<std::string>> draggingId;
    Published<std::optional<std::string>> dropTargetId;

    // Moves the card by `delta` places (negative toward the start), clamped to the list. Returns
    // whether it moved; an edit that moves nothing stores nothing.
    bool moveCard(const std::string& id, long delta);
    // Moves the card to `position`, clamped to the list, and stores the order.
    bool moveCardTo(const std::string& id, std::size_t position);

    // What the context menu offers for the card now; both false for a missing id.
    bool canMoveBack(const std::string& id) const;
    bool canMoveForward(const std::string& id) const;
    std::size_t count() const;

    // --- The drag of a card of this grid.
    void dragStarted(const std::string& id);
    // The pointer entered the card `targetId`: it becomes the drop target, and the dragged card
    // takes its place. Returns whether the order changed.
    bool dragEntered(const std::string& targetId);
    // The pointer left the hovered card.
    void dragExited();
    // Released over a card or over the grid's background: the order shown is stored.
    void drop();
    // The drag ended, however it ended: no card stays marked. Ended without a drop, the cards
    // go back to their order at its start.
    void dragEnded();

  private:
    std::optional<std::size_t> indexOf(const std::string& id) const;
    // Moves the card at `from` so that it ends at `to`.
    void move(std::size_t from, std::size_t to);
    void persist();

    DashboardContentModel& content_;
    LiveSettings& settings_;
    // The list when the running drag started, and the content's build it came from.
    struct DragStart {
        std::vector<DashboardGridItem> cards;
        std::uint64_t rebuild = 0;
    };
    std::optional<DragStart> listAtDragStart_;
};

}  // namespace pelmox
