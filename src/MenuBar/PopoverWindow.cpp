/*
 * A frameless window that holds one content widget, places itself beside an anchor and reports
 * closing and deactivation through callbacks. Its layout fixes the window to the content's size,
 * so a growing content reaches resizeEvent(), which places the window again by the remembered
 * anchor. Changing the behaviour means changing the window's kind, which hides it for a moment;
 * switchingKind_ keeps that from being taken for a close. The background and frame are painted by
 * paintSurface(), for the window itself and for others through paintBackdrop().
 */
#include "MenuBar/PopoverWindow.h"

#include <algorithm>
#include <tuple>

#include <QEvent>
#include <QPaintEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "Platform/Values/Color.h"
#include "Views/Drawing/KeptLayer.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/FocusOrder.h"

namespace pelmox {

PopoverWindow::PopoverWindow() {
    setWindowFlags(flagsFor(behavior_));
    setObjectName(QStringLiteral("PelmoxPopover"));
    setWindowTitle(QStringLiteral("Pelmox"));
    // The popover is always drawn dark, whatever the system's appearance.
    setPalette(paletteFor(Appearance::dark));
    auto* layout = new QVBoxLayout(this);
    // One pixel on each side keeps the content off the frame drawn by paintSurface().
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

Qt::WindowFlags PopoverWindow::flagsFor(PopoverBehavior behavior) const {
    // Qt closes a Popup by itself on a click outside it; a Tool window stays until it is hidden by
    // code.
    const Qt::WindowFlags kind = behavior == PopoverBehavior::transient ? Qt::Popup : Qt::Tool;
    return kind | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
}

void PopoverWindow::setContent(QWidget* content) {
    // At most one content at a time: the previous one is released first.
    removeContent();
    content_ = content;
    layout()->addWidget(content);
}

void PopoverWindow::removeContent() {
    if (!content_) return;
    layout()->removeWidget(content_);
    // Hidden at once, because the deferred deletion leaves it a child of the window until the
    // event loop runs.
    content_->hide();
    // Later: the content may be the one asking for the close.
    content_->deleteLater();
    content_ = nullptr;
}

void PopoverWindow::setBehavior(PopoverBehavior behavior) {
    if (behavior == behavior_) return;
    behavior_ = behavior;
    // Visibility and position are read before the flags change, since that hides the window and
    // may lose its place.
    const bool shown = isVisible();
    const QPoint where = pos();
    // While this is set, the hide, resize and deactivate handlers stay silent. Without it the hide
    // below would call onClosed, and the controller would remove the content in the middle of the
    // switch.
    switchingKind_ = true;
    setWindowFlags(flagsFor(behavior));  // hides the window
    if (shown) {
        move(where);
        show();
    }
    switchingKind_ = false;
}

QRect PopoverWindow::placement(QSize size, std::optional<QRect> anchor, const QRect& available) {
    QPoint topLeft;
    if (anchor) {
        // Centred under the anchor. QRect's bottom() is the last row inside, hence the + 1: an
        // anchor at y 0 with height 24 has bottom 23, and the popover starts at 24 plus the gap.
        topLeft = {anchor->center().x() - size.width() / 2, anchor->bottom() + 1 + anchorGap};
        // When it would pass the lower edge, it goes above the anchor instead.
        if (topLeft.y() + size.height() > available.bottom() + 1) {
            topLeft.setY(anchor->top() - anchorGap - size.height());
        }
    } else {
        // Without an anchor it takes the top right corner of the screen.
        topLeft = {available.right() + 1 - screenMargin - size.width(),
                   available.top() + screenMargin};
    }
    // A window larger than the screen would put the upper limit below the lower one, which
    // std::clamp does not allow. With 1280 available from 0 and a width of 1500 the limit would be
    // -220; it becomes 0, and the left edge stays visible.
    const int maxX = std::max(available.left(), available.right() + 1 - size.width());
    const int maxY = std::max(available.top(), available.bottom() + 1 - size.height());
    topLeft.setX(std::clamp(topLeft.x(), available.left(), maxX));
    topLeft.setY(std::clamp(topLeft.y(), available.top(), maxY));
    return {topLeft, size};
}

QRect PopoverWindow::availableGeometry(std::optional<QRect> anchor) const {
    // An anchor whose centre lies on no screen falls back to the primary screen, and the fixed
    // rectangle serves when there is no screen at all.
    QScreen* screen = anchor ? QGuiApplication::screenAt(anchor->center()) : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

void PopoverWindow::showAt(std::optional<QRect> anchor) {
    anchor_ = anchor;
    // The size must be settled first, because the placement is computed from it.
    adjustSize();
    setGeometry(placement(size(), anchor, availableGeometry(anchor)));
    show();
    raise();
    activateWindow();
}

void PopoverWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A hidden window is placed by showAt(), and during a switch of kind setBehavior() restores
    // the position.
    if (!isVisible() || switchingKind_) return;
    const QRect placed = placement(size(), anchor_, availableGeometry(anchor_));
    if (placed.topLeft() != pos()) move(placed.topLeft());
}

void PopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!switchingKind_ && onClosed) onClosed();
}

bool PopoverWindow::event(QEvent* event) {
    // Qt handles the event first; the callback may then close the popover, which clears the
    // content.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowDeactivate && isVisible() && !switchingKind_ &&
        onDeactivated) {
        onDeactivated();
    }
    return handled;
}

bool PopoverWindow::focusNextPrevChild(bool next) {
    // Without content, or with one that does not manage its own tab order, the cast gives null and
    // Qt's focus order applies.
    auto* owner = dynamic_cast<TabOrderOwner*>(content_.data());
    if (owner && owner->moveKeyboardFocus(next)) return true;
    return QWidget::focusNextPrevChild(next);
}

void PopoverWindow::paintSurface(QPainter& painter) const {
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(resolvedColor(SystemColors::secondaryLabel(), appearanceOf(*this), 0.5));
    // A one-pixel outline is drawn one pixel past the rectangle's right and bottom, so it is
    // shrunk to stay inside: a width of 100 puts the right line in column 99.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PopoverWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QColor fill = palette().color(QPalette::Window);
    const QColor frame = resolvedColor(SystemColors::secondaryLabel(), appearanceOf(*this), 0.5);
    // Kept, and shared by the next popover of the same size: the frame's translucent sides are
    // tall span fills, costly on every repaint.
    static KeptLayer<std::tuple<QSize, QColor, QColor>> kept;
    // The size and both colours form the key, so a change to one of them asks for a different
    // picture.
    kept.paint(painter, {size(), fill, frame}, QRectF(rect()), targetPixelRatio(painter),
               [&](QPainter& layer) { paintSurface(layer); }, event->region());
}

void PopoverWindow::paintBackdrop(QPainter& painter, const QRect& area) {
    painter.save();
    // Moves the area's corner to the painter's origin: for an area at (40, 60), that window point
    // lands on (0, 0). The clip is set after the shift, so it is given in window coordinates.
    painter.translate(-area.topLeft());
    painter.setClipRect(area);
    paintSurface(painter);
    painter.restore();
}

}  // namespace pelmox
