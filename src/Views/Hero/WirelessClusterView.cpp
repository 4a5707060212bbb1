/*
 * Turns a placement and its nodes into child widgets of one vertical stack: a divider, then either
 * a caption with a row per device or a single summary row. A call to show with unchanged arguments
 * does nothing; a changed one empties the stack and builds it anew. The row builders also enter
 * their widget in rows_, which clear empties together with the stack.
 */
#include "Views/Hero/WirelessClusterView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ViewModels/Hero/HeroPalette.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "ViewModels/Shared/DeviceTopologyList.h"
#include "Views/Shared/StatusBadge.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr int clusterMaxWidth = 380;

// The format is fixed to plain text because device names come in from outside: a name such as
// "<b>Mouse</b>" shows its brackets instead of turning bold.
TokenLabel* plainText(const std::string& text, const Color& color, QWidget* parent) {
    auto* label = new TokenLabel(color, parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(text));
    return label;
}

// A fixed-size font: the tag and the percentages do not follow the text scale.
QFont fixedFont(double size, FontWeight weight, FontDesign design) { return scaledSystemFont(size, weight, design, 1); }

// The "Bluetooth" tag: the device list's speed badge, fixed at 9 points.
StatusBadge* bluetoothTag(QWidget* parent) {
    auto* tag = new StatusBadge(QStringLiteral("Bluetooth"), StatusBadgeStyle{DeviceTopologyList::badgeFill(), std::nullopt},
                                {9, FontWeight::regular, FontDesign::monospaced}, parent);
    tag->setForeground(HeroPalette::textSecondary());
    return tag;
}

// A hairline across the column at 0.4 of the separator's colour.
class Divider final : public QWidget {
  public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is resolved at paint time, so a repaint after a switch between light and dark
        // picks up the right one.
        painter.fillRect(rect(), resolvedColor(SystemColors::secondary(), appearanceOf(*this), 0.4));
    }
};

// White at 0.85 in the dark, black at 0.7 in the light.
const Color& wirelessIconColor() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the icons.
    static const Color color("heroWirelessIcon", RGBAColor::fromWhite(0, 0.7), RGBAColor::fromWhite(1, 0.85));
    return color;
}

}  // namespace

WirelessClusterView::WirelessClusterView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HeroWireless"));
    setMaximumWidth(clusterMaxWidth);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 12);
    stack_->setSpacing(6);
    // Starts hidden to agree with placement_, which starts as none: a first show of none without
    // nodes returns at its equality check and would leave a visible widget on screen.
    QWidget::hide();
}

void WirelessClusterView::clear() {
    // Showing a row lays out the hero anew, and a hero resized that way places the devices again
    // from within that showing: a row must not go before its own showing has returned. Hidden at
    // once, deleted once the event loop is back.
    while (QLayoutItem* item = stack_->takeAt(0)) {
        // Taking an item out of the layout hands over the item but not its widget, which remains a
        // child of this view. The two are therefore disposed of separately: the widget later, the
        // bare item at once.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // These are borrowed pointers to widgets now waiting for deletion, so they must not be handed
    // out by rows() any longer.
    rows_.clear();
}

// This overload hides QWidget::show, which is why visibility goes through setVisible. The new
// placement and nodes are stored before anything is rebuilt: if showing a row leads back here with
// the same values, that inner call returns at the comparison instead of tearing down the rows
// being built.
void WirelessClusterView::show(WirelessPlacement placement, const std::vector<DeviceNode>& nodes) {
    if (placement == placement_ && nodes == nodes_) return;
    placement_ = placement;
    nodes_ = nodes;
    clear();
    setVisible(placement != WirelessPlacement::none);
    if (placement == WirelessPlacement::none) return;
    stack_->addWidget(new Divider(this));
    if (placement == WirelessPlacement::cluster) {
        auto* caption = plainText("WIRELESS", HeroPalette::textTertiary(), this);
        setScaledFont(*caption, {9, FontWeight::semibold, FontDesign::standard, false, 1.2});
        caption->setContentsMargins(0, 2, 0, 0);
        stack_->addWidget(caption);
        for (const WirelessRowContent& row : wirelessRows(nodes)) stack_->addWidget(clusterRow(row));
    } else {
        stack_->addWidget(summaryRow(wirelessSummary(nodes)));
    }
}

// The name has the stretch and elides, so a long one gives way while the level and the tag keep
// their width. A device without a battery level gets no percentage at all; a level of 80 reads
// "80%" in the colour for 80.
QWidget* WirelessClusterView::clusterRow(const WirelessRowContent& content) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* icon = new SymbolView(content.symbol, {13, FontWeight::medium}, wirelessIconColor(), 1, row);
    icon->setFixedWidth(16);
    line->addWidget(icon, 0, Qt::AlignVCenter);
    auto* name = plainText(content.name, HeroPalette::textPrimary(), row);
    setScaledFont(*name, {12, FontWeight::regular});
    name->setElided(true);
    line->addWidget(name, 1);
    if (content.batteryLevel) {
        auto* level = plainText(std::to_string(*content.batteryLevel) + "%",
                                HeroPalette::batteryColor(static_cast<int>(*content.batteryLevel)), row);
        level->setFont(fixedFont(10, FontWeight::regular, FontDesign::monospaced));
        line->addWidget(level);
    }
    line->addSpacing(8);
    line->addStretch(0);
    line->addWidget(bluetoothTag(row));
    // The label sits on the row itself, so assistive tools can read the device as one element.
    row->setAccessibleName(QString::fromStdString(content.accessibleLabel));
    rows_.push_back(row);
    return row;
}

// Same scheme as a device row: the count text stretches and elides, the rest keeps its width. With
// a lowest level of 15 the row adds "· 15%" in the colour for 15; with no known level that part is
// left out.
QWidget* WirelessClusterView::summaryRow(const WirelessSummary& summary) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new SymbolView("dot.radiowaves.left.and.right", {11, FontWeight::medium},
                                   HeroPalette::textSecondary(), 1, row));
    auto* count = plainText(summary.countText(), HeroPalette::textPrimary(), row);
    setScaledFont(*count, {11, FontWeight::medium});
    count->setElided(true);
    line->addWidget(count, 1);
    if (summary.lowest) {
        auto* lowest = plainText("· " + std::to_string(*summary.lowest) + "%",
                                 HeroPalette::batteryColor(static_cast<int>(*summary.lowest)), row);
        setScaledFont(*lowest, {10, FontWeight::regular, FontDesign::monospaced});
        line->addWidget(lowest);
    }
    line->addSpacing(6);
    auto* menuBar = plainText("in menu bar", HeroPalette::textTertiary(), row);
    setScaledFont(*menuBar, {9, FontWeight::regular});
    line->addWidget(menuBar);
    row->setAccessibleName(QString::fromStdString(wirelessCompactAccessibilityLabel(summary.count, summary.lowest)));
    rows_.push_back(row);
    return row;
}

}  // namespace pelmox
