/*
 * Keeps one widget per card id in step with the card list and turns menu, accessibility and drag
 * input into reorders. The input goes to the reorder object, which works on the content; setCards
 * then brings widgets and layout order in line with the list it is given. The reordering_ flag
 * links the two: a setCards call that arrives while it is set glides the cards. The dragged and
 * target ids come back through observers, which refresh the fade and the overlay of drag marks.
 */
#include "Views/Dashboard/DashboardGridView.h"

#include <algorithm>

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include "Platform/Values/NumericConversion.h"
#include "ViewModels/Dashboard/DashboardCardReorder.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Dashboard/DashboardFlowPlacement.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "Views/Dashboard/CardContextMenu.h"
#include "Views/Dashboard/DashboardCardBodies.h"
#include "Views/Dashboard/DashboardCardView.h"
#include "Views/Dashboard/DashboardDragMarks.h"
#include "Views/Dashboard/DashboardEnvironment.h"
#include "Views/Dashboard/DashboardFlowLayout.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Shared/PaintedBackdrop.h"

namespace pelmox {
namespace {

using Metrics = DashboardGridMetrics;

int points(double value) { return clampedRoundedInteger<int>(value); }

// Fills the 16 bytes as four 32-bit words from the system's generator; as hex the token is 32
// characters long.
QByteArray randomToken() {
    QByteArray token(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), token.size() / 4);
    return token.toHex();
}

}  // namespace

QPixmap DashboardGridView::dragPreview(DashboardCardView& card) {
    namespace Style = DashboardReorderStyle;
    const QPixmap grabbed = card.grab();
    const qreal ratio = grabbed.devicePixelRatio();
    QSizeF size = QSizeF(grabbed.size()) / ratio;
    // The box is never larger than the card, so scaling can only shrink. With limits of 320 × 240,
    // a 640 × 200 card gets a 320 × 200 box and becomes 320 × 100, while a 200 × 100 card keeps
    // its size.
    size = size.scaled(QSizeF(std::min(size.width(), Style::previewMaximumWidth),
                              std::min(size.height(), Style::previewMaximumHeight)),
                       Qt::KeepAspectRatio);
    // Allocated in device pixels, then given the ratio so that the painting below works in logical
    // units: 320 × 100 at ratio 2 is 640 × 200 pixels.
    QPixmap preview((size * ratio).toSize());
    preview.setDevicePixelRatio(ratio);
    preview.fill(Qt::transparent);
    QPainter painter(&preview);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(), size), Style::previewCornerRadius, Style::previewCornerRadius);
    painter.setClipPath(clip);
    painter.drawPixmap(QRectF(QPointF(), size), grabbed, QRectF(grabbed.rect()));
    painter.end();
    return preview;
}

DashboardGridView::DashboardGridView(const DashboardEnvironment& environment, DashboardContentModel& content,
                                     const DashboardCardBodies& bodies, QWidget* parent)
    : QWidget(parent), environment_(environment), content_(content), bodies_(bodies) {
    setObjectName(QStringLiteral("DashboardGrid"));
    layout_ = new DashboardFlowLayout(Metrics::spacing, Metrics::cellHeight, this);
    layout_->setContentsMargins(points(Metrics::paddingLeft), points(Metrics::paddingTop),
                                points(Metrics::paddingRight), points(Metrics::paddingBottom));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a surrounding layout ask for the height at a given width, which the packing decides.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    reorder_ = std::make_unique<DashboardCardReorder>(content_, environment_.settings);
    dragToken_ = randomToken();
    setAcceptDrops(true);
    marks_ = new DashboardDragMarks(this);
    marks_->hide();
    // Runs after each placement and glide step, so the visible marks are repainted as the cards
    // move.
    layout_->setPlaced([this] {
        if (marks_->isVisible()) marks_->update();
    });
    // Both observers call the same function, which reads both ids afresh, so it does not matter
    // which changes first. They come last because showDragMarks needs reorder_ and marks_.
    observers_.push_back(observeOnGuiThread(reorder_->draggingId, this, [this](const auto&) { showDragMarks(); }));
    observers_.push_back(observeOnGuiThread(reorder_->dropTargetId, this, [this](const auto&) { showDragMarks(); }));
}

// The observers capture the grid, so they end before its members and child widgets go.
DashboardGridView::~DashboardGridView() { observers_.clear(); }

// Works in three passes: drop widgets whose id is gone, update or create one for each item, then
// sort the layout to match. Ids must be unique; a repeated one would make `order` longer than the
// layout's item list, and reorder would then change nothing.
void DashboardGridView::setCards(const std::vector<DashboardGridItem>& cards) {
    // Cards that left the list go; the others stay as they are.
    for (auto it = byId_.begin(); it != byId_.end();) {
        const bool kept = std::any_of(cards.begin(), cards.end(),
                                      [&](const DashboardGridItem& item) { return item.id() == it->first; });
        // An entry whose widget was deleted elsewhere is dropped even if its id is still listed,
        // so the next loop creates the card anew and can use the remaining pointers without a
        // check.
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
        attachReordering(*view);
        // New cards join at the end of the layout; the order built below moves them to their
        // place.
        layout_->addWidget(view, Metrics::cardSpan);
        view->show();
    }
    // The layout's items in the list's order.
    std::vector<int> order;
    order.reserve(cards.size());
    for (const DashboardGridItem& item : cards) {
        order.push_back(layout_->indexOf(byId_.at(std::string(item.id()))));
    }
    // The indices are the cards' old layout positions. Going from a, b, c to c, a, b gives {2, 0,
    // 1}, which is a move; removing b gives {0, 1}, which is not, so the remaining cards close up
    // without a new glide.
    const bool moved = !std::is_sorted(order.begin(), order.end());
    if (moved && reordering_) {
        layout_->animateNextPlacement(DashboardReorderStyle::springResponse, DashboardReorderStyle::springDamping);
    } else if (moved && content_.orderMotion() == CardOrderMotion::presetSpring) {
        layout_->animateNextPlacement(DashboardPresetStyle::springResponse, DashboardPresetStyle::springDamping);
    }
    layout_->reorder(order);
    // Cards created above were stacked over the marks, so the overlay goes back on top.
    marks_->raise();
    showDragMarks();
    updateGeometry();
}

std::vector<DashboardCardView*> DashboardGridView::cards() const {
    std::vector<DashboardCardView*> views;
    // Read from the layout because byId_ is sorted by id, not by position.
    for (int i = 0; i < layout_->count(); ++i) {
        if (auto* view = dynamic_cast<DashboardCardView*>(layout_->itemAt(i)->widget())) views.push_back(view);
    }
    return views;
}

// Null both for an unknown id and for a card whose widget is already gone.
DashboardCardView* DashboardGridView::card(const std::string& id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second.data();
}

void DashboardGridView::attachReordering(DashboardCardView& card) {
    // The callbacks keep a copy of the id and look things up when they run, so they hold no
    // reference to the card.
    const std::string id = card.cardId();
    card.setReordering([this, id](long delta) { moveCard(id, delta); }, [this, id] { dragCard(id); });
    cardReorderMenu(card, [this, id] {
        CardReorderMenu menu;
        menu.canMoveBack = reorder_->canMoveBack(id);
        menu.canMoveForward = reorder_->canMoveForward(id);
        menu.moveForward = [this, id] { moveCard(id, +1); };
        menu.moveBack = [this, id] { moveCard(id, -1); };
        menu.moveToFirst = [this, id] { moveCardTo(id, 0); };
        // The count when the item is chosen.
        menu.moveToLast = [this, id] { moveCardTo(id, reorder_->count() - 1); };
        return menu;
    });
}

// The flag covers only the duration of the call, so the list change has to reach setCards before
// moveCard returns for the glide to use the reorder spring. moveCardTo and hover follow the same
// pattern.
void DashboardGridView::moveCard(const std::string& id, long delta) {
    reordering_ = true;
    reorder_->moveCard(id, delta);
    reordering_ = false;
}

void DashboardGridView::moveCardTo(const std::string& id, std::size_t position) {
    reordering_ = true;
    reorder_->moveCardTo(id, position);
    reordering_ = false;
}

std::unique_ptr<QMimeData> DashboardGridView::dragPayload(const std::string& id) const {
    auto payload = std::make_unique<QMimeData>();
    payload->setText(QString::fromStdString(id));
    payload->setData(QString::fromLatin1(cardDragFormat), dragToken_);
    return payload;
}

void DashboardGridView::dragCard(const std::string& id) {
    DashboardCardView* view = card(id);
    if (!view) return;
    // Must come before exec: isOwnCardDrag refuses every event while no dragging id is set.
    reorder_->dragStarted(id);
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the payload, hence the release.
    drag->setMimeData(dragPayload(id).release());
    const QPixmap preview = dragPreview(*view);
    drag->setPixmap(preview);
    const QSizeF shown = QSizeF(preview.size()) / preview.devicePixelRatio();
    const QPoint grabbedAt = view->mapFromGlobal(QCursor::pos());
    // Scales the grab point from the card to the preview: x 160 on a card 640 wide becomes 80 on a
    // preview 320 wide. The clamp keeps the point on the preview if the pointer has already left
    // the card, and the lower bound of 1 avoids dividing by zero.
    drag->setHotSpot(QPoint(std::clamp(grabbedAt.x() * static_cast<int>(shown.width()) / std::max(1, view->width()), 0,
                                       static_cast<int>(shown.width())),
                            std::clamp(grabbedAt.y() * static_cast<int>(shown.height()) / std::max(1, view->height()),
                                       0, static_cast<int>(shown.height()))));
    // exec runs its own event loop, in which the grid may be deleted; the guarded pointer tells
    // whether members can still be touched.
    const QPointer<DashboardGridView> self(this);
    drag->exec(Qt::MoveAction);
    // Dropped outside the grid or cancelled: none of the handlers ran.
    if (!self) return;
    hovered_.reset();
    // Also reached after a drop on the grid, so dragEnded can follow drop() for the same drag.
    reorder_->dragEnded();
}

bool DashboardGridView::isOwnCardDrag(const QDropEvent& event) const {
    const QMimeData* payload = event.mimeData();
    const auto& dragging = reorder_->draggingId.get();
    if (!payload || !dragging) return false;
    // The source is null when the drag comes from another program, so that case is left to the
    // token check below; another widget of this program is refused here.
    if (event.source() && event.source() != this) return false;
    return payload->data(QString::fromLatin1(cardDragFormat)) == dragToken_ &&
           payload->text().toStdString() == *dragging;
}

void DashboardGridView::hover(const QPoint& point) {
    const int index = layout_->indexAt(point);
    std::optional<std::string> id;
    if (index >= 0) {
        if (auto* view = dynamic_cast<DashboardCardView*>(layout_->itemAt(index)->widget())) id = view->cardId();
    }
    // Move events arrive continuously, but only a change of card is reported. Going from card A
    // into a gap and on to B gives one exit, then one entry.
    if (id == hovered_) return;
    if (hovered_) reorder_->dragExited();
    hovered_ = id;
    if (!id) return;
    reordering_ = true;
    reorder_->dragEntered(*id);
    reordering_ = false;
}

void DashboardGridView::dragEnterEvent(QDragEnterEvent* event) {
    // Text from other programs and other windows' cards: not allowed here.
    if (!isOwnCardDrag(*event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    hover(event->position().toPoint());
}

void DashboardGridView::dragMoveEvent(QDragMoveEvent* event) {
    if (!isOwnCardDrag(*event)) {
        event->ignore();
        return;
    }
    hover(event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void DashboardGridView::dragLeaveEvent(QDragLeaveEvent* event) {
    // A leave event carries no payload to check, but hovered_ is set only for the grid's own
    // drags, so other drags report nothing here.
    if (hovered_) reorder_->dragExited();
    hovered_.reset();
    event->accept();
}

void DashboardGridView::dropEvent(QDropEvent* event) {
    if (!isOwnCardDrag(*event)) {
        event->ignore();
        return;
    }
    // Cleared without dragExited, because drop() concludes the hover.
    hovered_.reset();
    reorder_->drop();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void DashboardGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The overlay is not a layout item, so it has to be resized by hand.
    marks_->setGeometry(rect());
}

void DashboardGridView::showDragMarks() {
    const auto& dragging = reorder_->draggingId.get();
    const auto& target = reorder_->dropTargetId.get();
    DashboardCardView* dragged = dragging ? card(*dragging) : nullptr;
    for (const auto& [id, view] : byId_) {
        // Needed before the comparison below: with no card dragged, a null view would equal the
        // null `dragged`.
        if (!view) continue;
        const bool hidden = view == dragged;
        const auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        // The presence of the effect records whether a card is faded, so cards already in the
        // right state are skipped.
        if (hidden == static_cast<bool>(effect)) continue;
        if (hidden) {
            auto* fade = new QGraphicsOpacityEffect(view);
            fade->setOpacity(DashboardReorderStyle::draggedOpacity);
            // The view owns its effect; setting null further down deletes it.
            view->setGraphicsEffect(fade);
        } else {
            view->setGraphicsEffect(nullptr);
        }
        PaintedBackdrop::readoptWithin(*view);
    }
    marks_->mark(dragged, target ? card(*target) : nullptr);
    marks_->setVisible(marks_->dragged() || marks_->dropTarget());
    marks_->setGeometry(rect());
    marks_->raise();
}

}  // namespace pelmox
