#pragma once

#include <functional>

class QMenu;
class QWidget;

namespace pelmox {

// What a card's reorder menu offers, read when the menu opens.
struct CardReorderMenu {
    bool canMoveBack = false;
    bool canMoveForward = false;
    std::function<void()> moveBack;
    std::function<void()> moveForward;
    std::function<void()> moveToFirst;
    std::function<void()> moveToLast;
};

// The menu "Move Forward", "Move Back", a divider, "Move to First", "Move to Last"; forward is
// toward the end of the order. The items toward an end the card is at are disabled.
QMenu* makeCardReorderMenu(const CardReorderMenu& menu, QWidget* parent);

// Attaches the menu to `view`: a right click or the keyboard's menu key opens it, made by
// `make` at that moment. The menu deletes itself when closed.
void cardReorderMenu(QWidget& view, std::function<CardReorderMenu()> make);

}  // namespace pelmox
