#pragma once

#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Shared/TooltipState.h"

class QVariantAnimation;

namespace pelmox {

class TokenLabel;

// The open tip as a window draws it: one box of text above its trigger, over everything else in
// the window's root content. A window lays one overlay over its root (the overlay keeps the
// root's size); tips anchor in the root's coordinates.
//
// While a tip is open, the first click anywhere in the root only closes it: the press and its
// release never reach the widget under the pointer. A tip also closes when the widget it hangs
// from moves within the root (itself, or a list holding it that scrolls), rather than staying
// over whatever moves in under it. The overlay itself takes no mouse events, so
// hovering below it works as if it were absent. The box fades in and out unless motion is
// reduced. Main thread only.
class TooltipOverlay final : public QWidget {
    Q_OBJECT

  public:
    // Lays the overlay over `root`, which owns it, for `state`'s tips.
    explicit TooltipOverlay(QWidget& root, TooltipState& state = TooltipState::shared());
    ~TooltipOverlay() override;

    // The overlay over `widget`'s root: on `widget` or on the nearest widget above it that has
    // one; none outside such a root.
    static TooltipOverlay* of(const QWidget& widget);

    TooltipState& state() const { return state_; }
    QWidget& root() const { return root_; }

    // The open tip's box in the overlay's coordinates and its text; none while no tip is open.
    std::optional<QRect> boxRect() const;
    QString boxText() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Box;

    void sync();
    void replaceBox(const std::optional<std::string>& activeID);
    void placeBox();
    void fade(Box& box, bool in);
    bool inRoot(const QObject* object) const;
    bool swallowClick(QObject* watched, QEvent* event);
    // The widget under the open tip's anchor and where it lies in the root.
    void followAnchorWidget();
    void closeIfAnchorMoved(QObject* watched);
    void watchClicks(bool watch);

    QWidget& root_;
    TooltipState& state_;
    std::optional<std::string> shownID_;
    QPointer<Box> box_;
    QPointer<QWidget> anchorWidget_;
    QPoint anchorWidgetAt_;
    bool watchingClicks_ = false;
    bool swallowingRelease_ = false;
    // Last: end before the rest goes.
    Subscription activeObserver_;
    Subscription textObserver_;
    Subscription anchorObserver_;
};

}  // namespace pelmox
