#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "Platform/Values/Color.h"
#include "ViewModels/Dashboard/DashboardCardCatalogue.h"
#include "Views/Shared/PaintedBackdrop.h"

class QHBoxLayout;

namespace pelmox {

class TokenLabel;
struct DashboardGridItem;

// The frame of every dashboard card: a rounded panel with the header row (an optional tinted
// symbol badge, the title at its full width, the optional accessory at the trailing end) above
// the card's body, which hangs from the top. The grid gives the card its cell; a body taller
// than the cell is clipped to it and never reaches the card below. The optional outline follows
// the user's container-border switch. Its charts lay its fill under their plots
// (PaintedBackdrop). Main thread only.
class DashboardCardView final : public QWidget, public PaintedBackdrop {
  public:
    // Takes ownership of `body`.
    DashboardCardView(const DashboardGridItem& item, QWidget* body, QWidget* parent = nullptr);

    const std::string& cardId() const { return id_; }
    QWidget* body() const { return body_; }
    TokenLabel& titleLabel() const { return *title_; }
    // The badge; none for a card without a symbol.
    QWidget* badge() const { return badge_; }
    // The text of the header accessory shown now (the charge range, the window chip's label);
    // none without one.
    TokenLabel* accessory() const;

    // A rebuild made new accessory content (the card's id stays).
    void setItem(const DashboardGridItem& item);

    // How the grid reorders this card: `moveBy` for the accessibility actions "Move Forward"
    // (+1) and "Move Back" (−1), `startDrag` when the pointer drags the card.
    void setReordering(std::function<void(long)> moveBy, std::function<void()> startDrag);
    void moveBy(long delta) const;

    void paintBackdrop(QPainter& painter, const QRect& area) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    // Paints the panel across `area`, in this widget's coordinates.
    void paintPanel(QPainter& painter, const QRect& area);
    // The four corner squares, where the panel is rounded.
    QRegion panelCorners() const;

    std::string id_;
    QHBoxLayout* header_ = nullptr;
    QWidget* badge_ = nullptr;
    TokenLabel* title_ = nullptr;
    QPointer<QWidget> accessory_;
    QPointer<TokenLabel> accessoryText_;
    std::optional<ChargeRangeAccessory> shownRange_;
    std::optional<std::string> shownChip_;
    QWidget* body_ = nullptr;
    std::function<void(long)> moveBy_;
    std::function<void()> startDrag_;
    std::optional<QPoint> pressedAt_;
};

}  // namespace pelmox
