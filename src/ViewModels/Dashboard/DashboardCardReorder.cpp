/*
 * Moves cards within the content model's published list and has the resulting order stored. A menu
 * move changes the list and stores it at once, while a drag changes the list alone until drop. A
 * drag runs from dragStarted through any number of dragEntered calls to drop or dragEnded, and
 * drop uses dragEnded for the clearing. The list copy taken at the start is what a cancelled drag
 * returns to.
 */
#include "ViewModels/Dashboard/DashboardCardReorder.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Dashboard/DashboardLayoutPersistence.h"

namespace pelmox {

DashboardCardReorder::DashboardCardReorder(DashboardContentModel& content, LiveSettings& settings)
    : content_(content), settings_(settings) {}

std::size_t DashboardCardReorder::count() const { return content_.orderedCards.get().size(); }

std::optional<std::size_t> DashboardCardReorder::indexOf(const std::string& id) const {
    const auto& cards = content_.orderedCards.get();
    const auto found =
        std::find_if(cards.begin(), cards.end(), [&](const DashboardGridItem& item) { return item.id() == id; });
    if (found == cards.end()) return std::nullopt;
    return static_cast<std::size_t>(std::distance(cards.begin(), found));
}

bool DashboardCardReorder::canMoveBack(const std::string& id) const {
    const auto index = indexOf(id);
    return index && *index != 0;
}

bool DashboardCardReorder::canMoveForward(const std::string& id) const {
    const auto index = indexOf(id);
    return index && *index + 1 < count();
}

bool DashboardCardReorder::moveCard(const std::string& id, long delta) {
    const auto index = indexOf(id);
    if (!index) return false;
    const long last = static_cast<long>(count()) - 1;
    // With five cards and the card at index 3, a delta of 4 gives min(7, 4) = 4 and a delta of -9
    // gives max(0, -6) = 0. The found card means `last` is at least 0.
    const long target = std::max(0L, std::min(static_cast<long>(*index) + delta, last));
    return moveCardTo(id, static_cast<std::size_t>(target));
}

bool DashboardCardReorder::moveCardTo(const std::string& id, std::size_t position) {
    const auto from = indexOf(id);
    if (!from) return false;
    // The id was found, so the list is not empty and count() - 1 cannot wrap.
    const std::size_t dest = std::min(position, count() - 1);
    if (dest == *from) return false;
    move(*from, dest);
    persist();
    return true;
}

// Both indexes must lie within the list. The insert works on the list already shortened by the
// erase, so the card ends at `to` in either direction: moving 0 to 2 in {a, b, c} leaves {b, c}
// and then {b, c, a}. Observers get one finished list, never one with the card missing.
void DashboardCardReorder::move(std::size_t from, std::size_t to) {
    std::vector<DashboardGridItem> cards = content_.orderedCards.get();
    DashboardGridItem item = cards[from];
    cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(from));
    cards.insert(cards.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
    content_.setOrderedCards(std::move(cards));
}

void DashboardCardReorder::persist() {
    DashboardLayoutPersistence::persistUserEdit(content_.orderedCards.get(), settings_);
}

void DashboardCardReorder::dragStarted(const std::string& id) {
    if (!indexOf(id)) return;
    listAtDragStart_ = DragStart{content_.orderedCards.get(), content_.rebuildCount()};
    draggingId.set(id);
    dropTargetId.setIfChanged(std::nullopt);
}

bool DashboardCardReorder::dragEntered(const std::string& targetId) {
    // The mark is set even over the dragged card itself, where nothing moves.
    dropTargetId.setIfChanged(targetId);
    const auto dragging = draggingId.get();
    if (!dragging || *dragging == targetId) return false;
    const auto from = indexOf(*dragging);
    const auto to = indexOf(targetId);
    if (!from || !to) return false;
    move(*from, *to);
    return true;
}

void DashboardCardReorder::dragExited() { dropTargetId.setIfChanged(std::nullopt); }

void DashboardCardReorder::drop() {
    // Read before dragEnded clears the id. The start list is dropped first as well, or dragEnded
    // would take this for a cancelled drag and undo the moves.
    const bool cardDrag = draggingId.get().has_value();
    // Only this grid's own drags reach here; the order they left on screen is the one to keep.
    listAtDragStart_.reset();
    dragEnded();
    if (cardDrag) persist();
}

void DashboardCardReorder::dragEnded() {
    // Emptying the member here makes a second call, such as one that follows drop, find nothing to
    // restore.
    std::optional<DragStart> start = std::exchange(listAtDragStart_, std::nullopt);
    const bool cancelled = draggingId.get().has_value() && start;
    draggingId.setIfChanged(std::nullopt);
    dropTargetId.setIfChanged(std::nullopt);
    // A rebuild during the drag already showed the stored order, which the live moves never
    // reached.
    if (cancelled && start->rebuild == content_.rebuildCount() && start->cards != content_.orderedCards.get()) {
        content_.setOrderedCards(std::move(start->cards));
    }
}

}  // namespace pelmox
