/*
 * Drives the dashboard grid by the routes that reorder its cards, namely drag events, menu items
 * and accessibility actions, and compares two results: the ids on screen and the record on disk.
 * The fixture lays out a window and remembers the cell centres, and the drag tests aim their
 * events at those points. Moves during a drag change just the shown order, while a drop, a menu
 * choice or an accessibility move also stores it.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "ViewModels/Dashboard/DashboardCardReorder.h"
#include "Views/Dashboard/CardContextMenu.h"
#include "Views/Dashboard/DashboardDragMarks.h"
#include "Views/Dashboard/DashboardFlowLayout.h"
#include "Views/Dashboard/DashboardViewFixture.h"

namespace pelmox {
namespace {

using Ids = std::vector<std::string>;

// The dashboard's grid driven as the drag machinery, the context menu and assistive technology
// drive it.
class DashboardReorderViewTest : public test::DashboardViewFixture {
  protected:
    DashboardReorderViewTest() {
        // The window comes first: grid() dereferences it, and cards have no useful geometry until
        // makeWindow has run the posted events.
        makeWindow();
        // Where each position's cell is, before anything moves.
        for (const DashboardCardView* card : grid().cards()) cells.push_back(card->geometry().center());
    }

    // The record as last saved.
    PelmoxSettings stored() const {
        // A second manager reads the same file afresh, so a change that stayed in memory does not
        // show up here.
        UserDefaults reread(defaults.file());
        SettingsManager fresh(reread);
        return fresh.settings.get();
    }

    // Sends one drag event of `payload` at `at` to the grid; returns whether it was accepted.
    bool send(QEvent::Type type, const QPoint& at, const QMimeData& payload) {
        // sendEvent runs the grid's handler before returning, so callers can check state on the
        // next line. An enter is judged by its accepted flag alone; a move or drop must also end
        // with the move action, because copy is offered too.
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(at, Qt::CopyAction | Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&grid(), &event);
            return event.isAccepted();
        }
        if (type == QEvent::DragMove) {
            QDragMoveEvent event(at, Qt::CopyAction | Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&grid(), &event);
            return event.isAccepted() && event.dropAction() == Qt::MoveAction;
        }
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&grid(), &event);
        return event.isAccepted() && event.dropAction() == Qt::MoveAction;
    }

    // A card without an opacity effect counts as not faded. The id must name a shown card.
    bool faded(const std::string& id) {
        auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(grid().card(id)->graphicsEffect());
        return effect && effect->opacity() < 0.01;
    }

    QAccessibleActionInterface* actionsOf(const std::string& id) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(grid().card(id));
        return accessible ? accessible->actionInterface() : nullptr;
    }

    // Indexed by position, not by card: cells[2] stays the third place whoever sits there after a
    // move.
    std::vector<QPoint> cells;
    const QPoint background{4, 4};  // the grid's padding
};

TEST_F(DashboardReorderViewTest, TheMenuOffersTheMovesTowardTheOtherEndOnly) {
    const Ids before = shownIds();
    struct Case {
        std::string id;
        std::vector<bool> enabled;  // Forward, Back, Move to First, Move to Last
    };
    for (const Case& c : {Case{before.front(), {true, false, false, true}}, Case{before[1], {true, true, true, true}},
                          Case{before.back(), {false, true, true, false}}}) {
        SCOPED_TRACE(c.id);
        bool moved = false;
        // The callback that is set belongs to Move Back, the item triggered below; the three empty
        // ones go unused.
        CardReorderMenu spec{grid().reorder().canMoveBack(c.id), grid().reorder().canMoveForward(c.id),
                             [&] { moved = true; }, {}, {}, {}};
        std::unique_ptr<QMenu> menu(makeCardReorderMenu(spec, nullptr));
        const auto actions = menu->actions();
        // Guards the indexing below: four moves plus the separator at index 2, which the enabled
        // flags skip.
        ASSERT_EQ(actions.size(), 5);
        EXPECT_EQ(actions[0]->text(), QStringLiteral("Move Forward"));
        EXPECT_EQ(actions[1]->text(), QStringLiteral("Move Back"));
        EXPECT_TRUE(actions[2]->isSeparator());
        EXPECT_EQ(actions[3]->text(), QStringLiteral("Move to First"));
        EXPECT_EQ(actions[4]->text(), QStringLiteral("Move to Last"));
        const std::vector<bool> enabled{actions[0]->isEnabled(), actions[1]->isEnabled(), actions[3]->isEnabled(),
                                        actions[4]->isEnabled()};
        EXPECT_EQ(enabled, c.enabled);
        actions[1]->trigger();
        EXPECT_EQ(moved, c.enabled[1]) << "a disabled item does nothing";
    }

    // The card's own menu, opened as a right click opens it: "Move to Last" on the second card.
    DashboardCardView* second = grid().card(before[1]);
    // Emitting the signal stands in for the click. The menu is looked up while still open, so the
    // card's handler has to return without waiting for a choice and keep the menu among the card's
    // children.
    Q_EMIT second->customContextMenuRequested(QPoint(10, 10));
    auto* menu = second->findChild<QMenu*>(QStringLiteral("CardReorderMenu"));
    ASSERT_NE(menu, nullptr);
    menu->actions()[4]->trigger();
    menu->close();
    // Taking the second id out and appending it turns A B C D into A C D B.
    Ids expected = before;
    expected.erase(expected.begin() + 1);
    expected.push_back(before[1]);
    EXPECT_EQ(shownIds(), expected);
    EXPECT_EQ(stored().dashboardCardOrder, expected);
}

TEST_F(DashboardReorderViewTest, TheAccessibilityActionsMoveTheCardAndDoNothingAtTheEnds) {
    const Ids before = shownIds();
    QAccessibleActionInterface* first = actionsOf(before.front());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->actionNames().contains(QStringLiteral("Move Forward")));
    EXPECT_TRUE(first->actionNames().contains(QStringLiteral("Move Back")));

    first->doAction(QStringLiteral("Move Back"));
    actionsOf(before.back())->doAction(QStringLiteral("Move Forward"));
    EXPECT_EQ(shownIds(), before);
    EXPECT_TRUE(stored().dashboardCardOrder.empty()) << "no-ops store nothing";

    actionsOf(before.front())->doAction(QStringLiteral("Move Forward"));
    // One step forward is one index up: A B C becomes B A C.
    EXPECT_EQ(shownIds()[1], before.front());
    EXPECT_EQ(stored().dashboardCardOrder, shownIds());
    test::processPostedEvents();
    EXPECT_TRUE(grid().flowLayout().isAnimating()) << "the cards glide to their places";
}

TEST_F(DashboardReorderViewTest, ADragReordersLiveAndADropOnTheBackgroundStoresTheOrder) {
    const Ids before = shownIds();
    const std::string a = before[0];
    const std::string c = before[2];
    auto payload = grid().dragPayload(a);
    // The events below are sent by hand, so the start of the drag has to be announced by hand as
    // well.
    grid().reorder().dragStarted(a);
    EXPECT_TRUE(faded(a)) << "the dragged card keeps its cell unseen";
    EXPECT_EQ(grid().dragMarks().dragged(), grid().card(a));

    // Over C: A takes C's place, C is the drop target.
    ASSERT_TRUE(send(QEvent::DragEnter, cells[2], *payload));
    // Starting from A B C D, A lands at index 2 and leaves B C A D, so C slides back to index 1.
    EXPECT_EQ(shownIds()[2], a);
    EXPECT_EQ(shownIds()[1], c);
    EXPECT_EQ(grid().dragMarks().dropTarget(), grid().card(c));
    // Still there: now over A's own place, marked, nothing moves.
    ASSERT_TRUE(send(QEvent::DragMove, cells[2] + QPoint(1, 1), *payload));
    // No posted events run between these sends, so what lies under a point has to follow the new
    // order at once. Finding A under the pointer is a resting state; without it, each small
    // movement would swap A and C again.
    EXPECT_EQ(grid().dragMarks().dropTarget(), grid().card(a));
    EXPECT_EQ(shownIds()[2], a);
    // Back over C's new place.
    ASSERT_TRUE(send(QEvent::DragMove, cells[1], *payload));
    const Ids now = shownIds();
    // From B C A, hovering index 1 swaps the last two and gives B A C.
    EXPECT_EQ(Ids(now.begin(), now.begin() + 3), (Ids{before[1], a, c}));
    EXPECT_TRUE(stored().dashboardCardOrder.empty()) << "live moves are not stored";

    // Released over the padding: the marks go and the order shown is stored.
    ASSERT_TRUE(send(QEvent::DragMove, background, *payload));
    EXPECT_EQ(grid().dragMarks().dropTarget(), nullptr);
    // The live moves already made the order, so the drop needs no card under it to be accepted.
    ASSERT_TRUE(send(QEvent::Drop, background, *payload));
    EXPECT_EQ(grid().reorder().draggingId.get(), std::nullopt);
    EXPECT_FALSE(faded(a));
    EXPECT_FALSE(grid().dragMarks().isVisible());
    EXPECT_EQ(stored().dashboardCardOrder, shownIds());
}

TEST_F(DashboardReorderViewTest, TextFromElsewhereIsRefusedAndMovesOrStoresNothing) {
    const Ids before = shownIds();
    QMimeData text;
    // The text is a real card id, so the refusal cannot rest on an unknown name.
    text.setText(QString::fromStdString(before[0]));
    EXPECT_FALSE(send(QEvent::DragEnter, cells[2], text));
    EXPECT_FALSE(send(QEvent::DragMove, cells[2], text));
    EXPECT_FALSE(send(QEvent::Drop, cells[2], text));
    EXPECT_FALSE(grid().dragMarks().isVisible());

    // Not even while a card drag runs and the text names the dragged card; nor a drag of
    // another grid, which carries another mark.
    grid().reorder().dragStarted(before[0]);
    EXPECT_FALSE(send(QEvent::DragEnter, cells[2], text));
    // Starting from a genuine payload and overwriting one format's bytes leaves that mark as the
    // sole difference.
    auto forged = grid().dragPayload(before[0]);
    forged->setData(QString::fromLatin1(DashboardGridView::cardDragFormat), QByteArrayLiteral("another grid"));
    EXPECT_FALSE(send(QEvent::DragEnter, cells[2], *forged));
    EXPECT_FALSE(send(QEvent::Drop, cells[2], *forged));
    EXPECT_EQ(shownIds(), before);
    EXPECT_EQ(grid().dragMarks().dropTarget(), nullptr);
    EXPECT_TRUE(stored().dashboardCardOrder.empty());
}

TEST_F(DashboardReorderViewTest, ADragThatEndsOffTheGridLeavesNoCardUnseen) {
    const Ids before = shownIds();
    std::vector<bool> fadedWhileMarked;
    // Records whether an id is set at each change, not the card's opacity. The expected list has
    // no leading false, so subscribing must not report the idle value.
    const Subscription watch = grid().reorder().draggingId.subscribe([&](const std::optional<std::string>& id) {
        fadedWhileMarked.push_back(id.has_value());
    });
    // Here the drag ends without reaching the grid's handlers, as one released outside the window
    // or cancelled with Escape does.
    grid().dragCard(before[3]);
    EXPECT_EQ(fadedWhileMarked, (std::vector<bool>{true, false})) << "marked for the drag, then cleared";
    EXPECT_EQ(grid().reorder().draggingId.get(), std::nullopt);
    EXPECT_EQ(grid().reorder().dropTargetId.get(), std::nullopt);
    EXPECT_FALSE(faded(before[3]));
    EXPECT_FALSE(grid().dragMarks().isVisible());
    EXPECT_EQ(shownIds(), before);
    EXPECT_TRUE(stored().dashboardCardOrder.empty());
}

TEST_F(DashboardReorderViewTest, TheDragPreviewIsTheCardScaledIntoItsBoundsWithRoundedCorners) {
    DashboardCardView* card = grid().cards().front();
    const QImage preview = DashboardGridView::dragPreview(*card).toImage();
    // Dividing device pixels by the ratio gives points. The bounds are 320 by 240 with half a
    // point spare for rounding; a 491 by 498 card is limited by its height and shrinks to about
    // 237 by 240.
    const QSizeF shown = QSizeF(preview.size()) / preview.devicePixelRatio();
    EXPECT_LE(shown.width(), 320.5);
    EXPECT_LE(shown.height(), 240.5);
    EXPECT_NEAR(shown.width() / shown.height(), double(card->width()) / card->height(), 0.02);
    EXPECT_EQ(preview.pixelColor(0, 0).alpha(), 0) << "the corner is cut";
    EXPECT_EQ(preview.pixelColor(preview.width() / 2, preview.height() / 2).alpha(), 255);
}

TEST_F(DashboardReorderViewTest, AUserEditClearsTheActivePreset) {
    DashboardPreset preset;
    preset.name = "Desk";
    preset.cardOrder = shownIds();
    settings.settings.modify([&](PelmoxSettings& record) {
        record.dashboardPresets = {preset};
        record.activePresetId = preset.id;
    });
    // The third card has neighbours on both sides, so a single step is bound to change the order
    // and part it from the preset's.
    grid().moveCard(shownIds()[2], -1);
    EXPECT_EQ(stored().activePresetId, std::nullopt);
    EXPECT_EQ(stored().dashboardCardOrder, shownIds());
}

}  // namespace
}  // namespace pelmox
