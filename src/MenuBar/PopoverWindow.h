#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "Views/Shared/PaintedBackdrop.h"

namespace pelmox {

// How the popover closes by itself: transient closes on any click outside it; semitransient
// stays while the user works elsewhere (the popover's settings panel is open).
enum class PopoverBehavior { transient, semitransient };

// The popover's frameless top-level window: a Qt::Popup while transient (Qt closes it on a
// click outside), a tool window while semitransient. It hosts one content widget at its
// preferred size and hangs under the status item, or in the screen's top-right corner when the
// item's place is unknown. Its surface is a backdrop that moving children lay under their own
// pictures (PaintedBackdrop). Main thread only.
class PopoverWindow final : public QWidget, public PaintedBackdrop {
  public:
    static constexpr int anchorGap = 4;
    static constexpr int screenMargin = 8;

    PopoverWindow();

    // Takes ownership of `content`, replacing (and deleting later) the previous one.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    void removeContent();

    PopoverBehavior behavior() const { return behavior_; }
    // Switches the window kind, keeping it shown and in place when it is shown.
    void setBehavior(PopoverBehavior behavior);

    void showAt(std::optional<QRect> anchor);

    // Called whenever the window is hidden, however that happens (not while it only switches
    // its kind).
    std::function<void()> onClosed;
    // Called when the window loses activation.
    std::function<void()> onDeactivated;

    // Where a window of `size` goes: centred under `anchor` (above it when there is no room
    // below) and kept inside `available`; without an anchor, the top-right corner of `available`.
    static QRect placement(QSize size, std::optional<QRect> anchor, const QRect& available);

    void paintBackdrop(QPainter& painter, const QRect& area) override;

  protected:
    void hideEvent(QHideEvent* event) override;
    // A new height keeps the window hanging from its anchor (and inside the screen).
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Tab before anything has the focus: the content orders it, when it knows how.
    bool focusNextPrevChild(bool next) override;

  private:
    Qt::WindowFlags flagsFor(PopoverBehavior behavior) const;
    void paintSurface(QPainter& painter) const;
    QRect availableGeometry(std::optional<QRect> anchor) const;

    QPointer<QWidget> content_;
    std::optional<QRect> anchor_;
    PopoverBehavior behavior_ = PopoverBehavior::transient;
    bool switchingKind_ = false;
};

}  // namespace pelmox
