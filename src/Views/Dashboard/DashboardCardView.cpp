/*
 * Builds one card of the dashboard grid and paints its rounded panel. The constructor lays out
 * header and body once; after that setItem exchanges only the accessory at the end of the header.
 * A pointer drag and the accessibility actions both end in the callbacks given to setReordering,
 * and without these they move nothing. The panel is painted through one routine, both for the card
 * itself and for whoever asks it for a backdrop through paintBackdrop.
 */
#include "Views/Dashboard/DashboardCardView.h"

#include <cmath>

#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>

#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "Views/Drawing/BandedDrawing.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Shared/ContainerBorder.h"
#include "Views/Dashboard/EnergyCardBodies.h"
#include "Views/Dashboard/SoCRangeAccessoryLabel.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace Style = DashboardCardStyle;

// The header's symbol on a rounded plate of its own colour: 24 points square whatever the text
// scale, the symbol as large as its scaled font.
class DashboardCardBadge final : public QWidget {
  public:
    DashboardCardBadge(std::string symbol, Color color, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), color_(std::move(color)) {
        setObjectName(QStringLiteral("DashboardCardBadge"));
        setFixedSize(static_cast<int>(Style::badgeSide), static_cast<int>(Style::badgeSide));
        // A press on the badge goes to the card beneath it, where it can start a drag.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setScaledFont(*this, Style::badgeFont);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(*this);
        fillRoundedRect(painter, QRectF(rect()), Style::badgeCornerRadius,
                        resolvedColor(color_, appearance, Style::badgeFillOpacity));
        // Qt reports -1 here for a font sized in points, so the badge's font has to carry a pixel
        // size. On a plate of 24 with a font of 14 the symbol's box starts at 12 - 7 = 5 on both
        // axes.
        const double side = font().pixelSize();
        const QRectF box(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
        drawSymbol(painter, symbol_, box, resolvedColor(color_, appearance));
    }

    void changeEvent(QEvent* event) override {
        // Symbol size and colours are read at paint time, so either change needs a repaint.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) update();
        QWidget::changeEvent(event);
    }

  private:
    std::string symbol_;
    Color color_;
};

// These texts are both the names offered in actionNames and the keys doAction compares, so both
// sides must take them from here or a translated action would no longer match.
QString moveForwardAction() { return QCoreApplication::translate("DashboardCardView", "Move Forward"); }
QString moveBackAction() { return QCoreApplication::translate("DashboardCardView", "Move Back"); }

// The card to assistive technology: a group named by its title with the two reorder actions,
// offered at every position (at an end they do nothing).
class DashboardCardAccessible final : public QAccessibleWidget {
  public:
    explicit DashboardCardAccessible(DashboardCardView* card) : QAccessibleWidget(card, QAccessible::Grouping) {}

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << moveForwardAction() << moveBackAction();
    }

    void doAction(const QString& action) override {
        // The cast holds because cardAccessible makes this interface for a DashboardCardView only.
        const auto& card = *static_cast<DashboardCardView*>(widget());
        if (action == moveForwardAction()) {
            card.moveBy(+1);
        } else if (action == moveBackAction()) {
            card.moveBy(-1);
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

// Qt calls this for objects of other kinds too; null leaves them to the remaining factories.
QAccessibleInterface* cardAccessible(const QString&, QObject* object) {
    // The card has no meta-object of its own: it is recognised by its type.
    if (auto* card = dynamic_cast<DashboardCardView*>(object)) return new DashboardCardAccessible(card);
    return nullptr;
}

// Passes the length along because a string_view need not end in a null character.
QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Both `body` and `item.card` are dereferenced here, so neither may be null.
DashboardCardView::DashboardCardView(const DashboardGridItem& item, QWidget* body, QWidget* parent)
    : QWidget(parent), id_(item.id()), body_(body) {
    // A function-local static runs its initialiser once per process, so the factory is installed
    // with the first card and not again for each one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(cardAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QString::fromLatin1("DashboardCard_") + qtText(item.id()));
    setAccessibleName(qtText(item.card->title));
    // The cell is the card's size, whatever its content asks for.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* layout = new QVBoxLayout(this);
    // The grid decides the card's size: a tall body must not make the card taller than its cell.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    const int padding = static_cast<int>(Style::padding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(static_cast<int>(Style::contentSpacing));

    header_ = new QHBoxLayout;
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(static_cast<int>(Style::headerSpacing));
    if (!item.card->symbol.empty()) {
        badge_ = new DashboardCardBadge(std::string(item.card->symbol), Style::icon(item.card->accent), this);
        header_->addWidget(badge_, 0, Qt::AlignVCenter);
    }
    title_ = new TokenLabel(Style::title(), this);
    title_->setObjectName(QStringLiteral("DashboardCardTitle"));
    title_->setText(qtText(item.card->title));
    // Fixed keeps the title at its size hint: the row neither squeezes nor widens it.
    title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setScaledFont(*title_, Style::titleFont);
    header_->addWidget(title_, 0, Qt::AlignVCenter);
    // Takes the spare width. Whatever setItem appends later lands behind it, at the trailing end.
    header_->addStretch(1);
    layout->addLayout(header_);

    body_->setParent(this);
    // A body that asks to grow (a chart) takes the card's height; the others keep to its top.
    const bool grows = (body_->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) != 0;
    // Expanding and MinimumExpanding carry ExpandFlag and get factor 1. With factor 0 the stretch
    // added below takes the spare height instead.
    layout->addWidget(body_, grows ? 1 : 0);
    if (!grows) layout->addStretch(1);
    // Needs header_ complete with its stretch, since the accessory is appended to it.
    setItem(item);
    ContainerBorder::attach(*this, Style::cornerRadius, Style::border(), Style::borderWidth);
}

// The QPointer reads as null once the label is destroyed, so callers never get a dangling pointer.
TokenLabel* DashboardCardView::accessory() const { return accessoryText_.data(); }

// Returns early when the content is unchanged and its widget still exists, or when there is
// nothing to show. A first call with neither range nor chip therefore leaves the header alone,
// while a widget destroyed elsewhere is made again even for equal content.
void DashboardCardView::setItem(const DashboardGridItem& item) {
    if (item.chargeRange == shownRange_ && item.windowChip == shownChip_ && (accessory_ || (!shownRange_ && !shownChip_))) {
        return;
    }
    shownRange_ = item.chargeRange;
    shownChip_ = item.windowChip;
    // Deleted at once, which also takes it out of the header's layout, so old and new accessory
    // never stand side by side.
    if (accessory_) delete accessory_.data();
    // The charge range wins when an item has both.
    if (item.chargeRange) {
        auto* label = new SoCRangeAccessoryLabel(item.chargeRange->text, item.chargeRange->tint, this);
        accessory_ = label;
        accessoryText_ = &label->range();
    } else if (item.windowChip) {
        auto* chip = new WindowLabelChip(*item.windowChip, this);
        chip->label().setObjectName(QStringLiteral("DashboardCardAccessory"));
        accessory_ = chip;
        accessoryText_ = &chip->label();
    } else {
        return;
    }
    header_->addWidget(accessory_, 0, Qt::AlignVCenter);
}

void DashboardCardView::setReordering(std::function<void(long)> moveBy, std::function<void()> startDrag) {
    moveBy_ = std::move(moveBy);
    startDrag_ = std::move(startDrag);
}

void DashboardCardView::moveBy(long delta) const {
    if (moveBy_) moveBy_(delta);
}

// Accepting the press makes this card the receiver of the following moves. Without a drag
// callback, or for another button, the base class ignores the event and it goes on to the parent.
void DashboardCardView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !startDrag_) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressedAt_ = event->position().toPoint();
    event->accept();
}

void DashboardCardView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) {
        pressedAt_.reset();
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Manhattan length adds both axes: with a start distance of 10, a move by (6, 3) gives 9 and
    // waits, (6, 4) gives 10 and starts the drag.
    if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag, so one press starts at most one.
    pressedAt_.reset();
    // The drag runs its own event loop; the grid may rebuild this card meanwhile.
    const auto startDrag = startDrag_;
    // The local copy stays valid even if startDrag_ is replaced or the card destroyed during the
    // call. Nothing after it may touch the card.
    startDrag();
}

void DashboardCardView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintPanel(painter, event->rect());
}

void DashboardCardView::paintBackdrop(QPainter& painter, const QRect& area) {
    // The rounded corners show what lies under the card.
    if (panelCorners().intersects(area)) {
        // Drawn before the panel, and with the area moved into the other backdrop's coordinates,
        // so it stays visible only outside the rounding.
        if (const Under found = under(*this); found.backdrop) {
            found.backdrop->paintBackdrop(painter, area.translated(found.offset));
        }
    }
    painter.save();
    // The painter's origin stands for the area's top left: for an area at (20, 30), the card's
    // point (20, 30) lands on (0, 0). The clip is set after this, in card coordinates.
    painter.translate(-area.topLeft());
    painter.setClipRect(area);
    paintPanel(painter, area);
    painter.restore();
}

QRegion DashboardCardView::panelCorners() const {
    // Rounded up so that a fractional radius still has its whole curve inside the squares. For a
    // radius of 12 on a 100 by 80 card, removing the middle columns and then the middle rows
    // leaves four squares of 12 by 12.
    const int radius = static_cast<int>(std::ceil(Style::cornerRadius));
    return QRegion(rect()) - QRegion(rect().adjusted(radius, 0, -radius, 0)) -
           QRegion(rect().adjusted(0, radius, 0, -radius));
}

void DashboardCardView::paintPanel(QPainter& painter, const QRect& area) {
    const QColor fill = resolvedColor(Style::background(), appearanceOf(*this));
    // Clear of the rounded corners the panel is one colour.
    if (!panelCorners().intersects(area)) {
        fillRectInBands(painter, QRectF(area & rect()), fill);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Draws the whole shape whatever the area, so the painter's clip has to limit it:
    // paintBackdrop sets one, and Qt clips a paint event to its region.
    fillRoundedRect(painter, QRectF(rect()), Style::cornerRadius, fill);
}

void DashboardCardView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
