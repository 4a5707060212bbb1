/*
 * Builds a column of device rows from a DeviceTopologyList, with a separate placeholder for the
 * empty case. The constructor creates both containers once and calls rebuild, which shows one of
 * them and refills the list; setTopology derives a new list and reaches rebuild only when its rows
 * differ. Rows are not updated in place: a change deletes them all and makes new ones, so a row
 * pointer must not be kept across setTopology.
 */
#include "Views/Shared/DeviceTopologyView.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/StatusBadge.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using List = DeviceTopologyList;

// The label belongs to `parent`, but the caller still has to put it in a layout.
TokenLabel* makeText(const std::string& text, const Color& color, double opacity, const FontSpec& font,
                     QWidget* parent) {
    auto* label = new TokenLabel(color, parent);
    label->setText(qtext(text));
    label->setOpacity(opacity);
    setScaledFont(*label, font);
    return label;
}

// A symbol centred in a column of fixed width.
QWidget* symbolColumn(const std::string& name, const FontSpec& font, const Color& color, QWidget* parent) {
    auto* column = new QWidget(parent);
    // The fixed width lines up the names of devices at the same depth, however wide their symbols
    // are.
    column->setFixedWidth(static_cast<int>(List::symbolWidth));
    auto* layout = new QHBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* symbol = new SymbolView(name, font, color, 1, column);
    symbol->setObjectName(QStringLiteral("DeviceSymbol"));
    layout->addWidget(symbol, 0, Qt::AlignCenter);
    return column;
}

// Symbol, text and colour come from one lookup for `percent`, so the two parts of the chip agree.
QWidget* batteryChip(std::int64_t percent, QWidget* parent) {
    const auto chip = List::batteryChip(percent);
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("BatteryChip"));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(List::chipSpacing));
    auto* symbol = new SymbolView(chip.symbol, List::chipSymbolFont, chip.color, 1, holder);
    symbol->setObjectName(QStringLiteral("BatteryChipSymbol"));
    layout->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* text = makeText(chip.text, chip.color, 1, List::chipTextFont, holder);
    text->setObjectName(QStringLiteral("BatteryChipText"));
    layout->addWidget(text, 0, Qt::AlignVCenter);
    return holder;
}

}  // namespace

DeviceTopologyView::DeviceTopologyView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DeviceTopologyView"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The placeholder and the list holder both stay in the layout for good. A hidden widget takes
    // no space in a Qt layout, so switching their visibility is enough to swap them.
    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("NoExternalDevices"));
    auto* emptyLayout = new QHBoxLayout(empty_);
    const int padding = static_cast<int>(List::horizontalPadding);
    const int vertical = static_cast<int>(List::emptyVerticalPadding);
    emptyLayout->setContentsMargins(padding, vertical, padding, vertical);
    emptyLayout->setSpacing(static_cast<int>(List::itemSpacing));
    emptyLayout->addWidget(new SymbolView(std::string(List::emptySymbol), List::emptyFont,
                                          SystemColors::secondary(), 1, empty_));
    emptyLayout->addWidget(makeText(std::string(List::emptyText), SystemColors::secondary(), 1, List::emptyFont, empty_));
    // The stretch takes up the spare width, which keeps the symbol and text together at the
    // leading edge.
    emptyLayout->addStretch(1);
    root->addWidget(empty_);

    listHolder_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(listHolder_);
    listLayout_->setContentsMargins(padding, 0, padding, 0);
    listLayout_->setSpacing(static_cast<int>(List::rowSpacing));
    root->addWidget(listHolder_);
    // The starting list needs this call too: a first setTopology with the same rows returns early
    // and would leave the visibility of both containers unset.
    rebuild();
}

void DeviceTopologyView::setTopology(const DeviceTopology& topology) {
    DeviceTopologyList list(topology);
    // Compares the derived rows rather than the topology, so a change that reaches no row costs no
    // rebuild.
    if (list.rows() == list_.rows()) return;
    // Must come before rebuild, which reads only `list_`.
    list_ = std::move(list);
    rebuild();
}

void DeviceTopologyView::rebuild() {
    // Deleting a widget also takes it out of its layout and its parent. It happens at once, not
    // through the event loop, so a row's own event handler must not lead here.
    for (auto* row : rows_) delete row;
    rows_.clear();
    empty_->setVisible(list_.isEmpty());
    listHolder_->setVisible(!list_.isEmpty());
    for (const auto& row : list_.rows()) {
        rows_.push_back(makeRow(row));
        listLayout_->addWidget(rows_.back());
    }
}

QWidget* DeviceTopologyView::makeRow(const DeviceTopologyList::Row& row) {
    auto* view = new QWidget(listHolder_);
    view->setObjectName(QStringLiteral("DeviceRow"));
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(List::itemSpacing));
    const DeviceNode& node = row.node;
    // A device at depth 0 gets neither mark nor indent; from depth 1 on, the padding before the
    // mark depends on the depth.
    if (row.depth >= 1) {
        auto* mark = makeText(std::string(List::treeMark), SystemColors::secondary(), List::treeMarkOpacity,
                              List::treeMarkFont, view);
        mark->setObjectName(QStringLiteral("TreeMark"));
        mark->setFixedWidth(static_cast<int>(List::treeMarkWidth));
        mark->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        mark->setContentsMargins(0, 0, 0, 0);
        layout->addSpacing(static_cast<int>(List::treeMarkPadding(row.depth)));
        layout->addWidget(mark);
    }
    layout->addWidget(symbolColumn(List::symbolFor(node), List::symbolFont, List::iconColor(node), view));
    auto* name = makeText(node.name, SystemColors::primary(), List::nameOpacity, List::nameFont, view);
    name->setObjectName(QStringLiteral("DeviceName"));
    name->setElided(true);
    layout->addWidget(name);
    // The test is on the optional, not on its number: a level of 0 still shows a chip, and an
    // unknown level shows none.
    if (node.batteryLevel) layout->addWidget(batteryChip(*node.batteryLevel, view));
    // Flexible space of at least 4 points; a name too long for the row ends in "…".
    layout->addSpacerItem(new QSpacerItem(static_cast<int>(List::minimumSpacer), 0, QSizePolicy::Expanding,
                                          QSizePolicy::Minimum));
    // Added after the flexible spacer, so the port label and the badge stand at the trailing edge.
    if (row.portLabel) {
        auto* port = makeText(*row.portLabel, SystemColors::secondary(), List::portLabelOpacity,
                              List::portLabelFont, view);
        port->setObjectName(QStringLiteral("PortLabel"));
        layout->addWidget(port);
    }
    // Looked up once, as both the badge widget and the row's accessible name use it.
    const auto badge = List::speedBadge(node);
    if (badge) {
        auto* speed = new StatusBadge(qtext(*badge), StatusBadgeStyle{List::badgeFill(), std::nullopt},
                                      List::badgeFont, view);
        speed->setObjectName(QStringLiteral("SpeedBadge"));
        speed->setForeground(SystemColors::secondary());
        layout->addWidget(speed);
    }
    view->setAccessibleName(qtext(List::accessibilityLabel(row, badge)));
    return view;
}

}  // namespace pelmox
