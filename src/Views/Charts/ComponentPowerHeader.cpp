/*
 * Implements the two parts of the chart's header: a strip of clickable cells and a row of labelled
 * readouts. Both keep their widgets from one update to the next while the set of entries stays the
 * same, pass only new contents to them, and rebuild otherwise. A click in the strip calls the
 * function given at construction; the strip learns the outcome when refresh() is next called with
 * the model.
 */
#include "Views/Charts/ComponentPowerHeader.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>

#include "Views/Charts/ComponentPowerCells.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/WrappingRowLayout.h"

namespace pelmox {
namespace {

namespace Strip = ComponentPowerStrip;

constexpr FontSpec kStatLabelFont{9, FontWeight::semibold, FontDesign::standard, false, 1.2};
constexpr FontSpec kStatValueFont{11, FontWeight::medium, FontDesign::monospaced, true};
constexpr FontSpec kDividerFont{11};

// The hairline between two cells: 1 point wide, 5 points short of the row at each end.
class VerticalRule final : public QWidget {
  public:
    explicit VerticalRule(QWidget* parent) : QWidget(parent) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // In a row 40 high the line runs from 5 to 35.
        painter.fillRect(QRectF(0, 5, 1, height() - 10),
                         resolvedColor(SystemColors::primary(), appearanceOf(*this), 0.07));
    }
};

// The texts of this header share the primary colour and differ in opacity: 0.42 for a stat's
// label, 0.78 for its value and 0.3 for the dot.
TokenLabel* label(const QString& text, const FontSpec& font, double opacity, QWidget* parent) {
    auto* made = new TokenLabel(SystemColors::primary(), parent);
    made->setOpacity(opacity);
    setScaledFont(*made, font);
    made->setText(text);
    return made;
}

QWidget* statInline(const Strip::StatItem& item, QWidget* parent) {
    auto* stat = new QWidget(parent);
    stat->setObjectName(qtext("stat-" + item.label));
    auto* row = new QHBoxLayout(stat);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(label(qtext(item.label), kStatLabelFont, 0.42, stat));
    auto* value = label(qtext(item.value), kStatValueFont, 0.78, stat);
    // setItems() finds the value label by this name among the direct children of the stat, so the
    // name and the parent must stay as they are.
    value->setObjectName("value");
    row->addWidget(value);
    // A fixed width keeps a readout at its natural size, whatever the room in the row.
    stat->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    stat->setAccessibleName(qtext(item.label));
    stat->setAccessibleDescription(qtext(item.value));
    infoTip(*stat, qtext(item.tip));
    return stat;
}

QWidget* inlineDivider(QWidget* parent) {
    auto* dot = label(QStringLiteral("\u00B7"), kDividerFont, 0.3, parent);
    // The row's own spacing is 0, so the gap between two readouts belongs to the dot and goes with
    // it where a line breaks.
    dot->setContentsMargins(6, 0, 6, 0);
    return dot;
}

}  // namespace

// `isolate` must hold a function, as clicks call it without a check.
ComponentPowerInstrumentStrip::ComponentPowerInstrumentStrip(Isolate isolate, QWidget* parent)
    : QWidget(parent), isolate_(std::move(isolate)) {
    setObjectName("instrumentStrip");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    total_ = new ComponentPowerTotalCell(this);
    total_->setClicked([this] { isolate_(std::nullopt); });
    row_->addWidget(total_, 1);
}

void ComponentPowerInstrumentStrip::refresh(const ComponentPowerChartModel& model) {
    total_->setTotal(model.systemTotal(), Strip::totalHelp(model));
    auto cells = Strip::cells(model);
    bool same = cells.size() == cells_.size();
    // Ids are compared in order, so the same cells in another order count as different. Testing
    // `same` first also keeps the index within cells_ when the sizes differ.
    for (std::size_t i = 0; same && i < cells.size(); ++i) same = cells_[i]->cell().id == cells[i].id;
    if (!same) {
        // Deleting a widget also takes it out of the layout. The TOTAL cell is in neither list and
        // stays in first place.
        for (auto* widget : cells_) delete widget;
        for (auto* rule : rules_) delete rule;
        cells_.clear();
        rules_.clear();
        for (const auto& cell : cells) {
            // A rule goes before each cell, which also separates the first one from TOTAL and
            // leaves none at the end: three cells get three rules.
            auto* rule = new VerticalRule(this);
            row_->addWidget(rule);
            rules_.push_back(rule);
            auto* view = new ComponentPowerCellView(this);
            const std::string id = cell.id;
            // The closure keeps its own copy of the id but reads `isolated_` at the time of the
            // click, so a cell kept over many refreshes still toggles against the current
            // isolation.
            view->setClicked([this, id] { isolate_(Strip::toggledIsolation(isolated_, id)); });
            row_->addWidget(view, 1);
            cells_.push_back(view);
        }
    }
    isolated_ = model.isolatedSeriesID();
    // Runs for kept and new cells alike; by now cells_ matches `cells` index by index.
    for (std::size_t i = 0; i < cells.size(); ++i) cells_[i]->setCell(std::move(cells[i]));
}

void ComponentPowerInstrumentStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    // A pen 1 wide is centred on its path, so half a point of inset keeps the outline inside the
    // widget: at a width of 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to 200.
    const QRectF band = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(resolvedColor(SystemColors::primary(), appearance, 0.07), 1));
    painter.setBrush(resolvedColor(SystemColors::primary(), appearance, 0.035));
    painter.drawRoundedRect(band, 7.5, 7.5);
}

ComponentPowerStatRow::ComponentPowerStatRow(QWidget* parent) : QWidget(parent) {
    row_ = new WrappingRowLayout(this);
    row_->setContentsMargins(4, 0, 4, 0);
    row_->setSpacing(0);
}

void ComponentPowerStatRow::setItems(std::vector<ComponentPowerStrip::StatItem> items) {
    if (items == items_) return;
    // Only figures change from one reading to the next: the stats keep their widgets, so an open
    // tip stays and nothing is laid out anew.
    const bool sameStats = std::equal(items.begin(), items.end(), items_.begin(), items_.end(),
                                      [](const auto& next, const auto& shown) {
                                          // The value is left out on purpose, as it may change
                                          // without a rebuild. An added or removed item does count
                                          // as a difference, since std::equal is given both ends
                                          // and compares the lengths too.
                                          return next.label == shown.label && next.tip == shown.tip;
                                      });
    // Replaces the list the comparison above still needed, so the two must stay in this order.
    items_ = std::move(items);
    if (sameStats) {
        // stats_ and values_ run parallel to items_: the same index means the same readout.
        for (std::size_t i = 0; i < items_.size(); ++i) {
            values_[i]->setText(qtext(items_[i].value));
            stats_[i]->setAccessibleDescription(qtext(items_[i].value));
        }
        return;
    }
    while (QLayoutItem* entry = row_->takeAt(0)) {
        delete entry->widget();
        delete entry;
    }
    stats_.clear();
    values_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // A dot goes before every readout but the first, so three readouts get two dots.
        if (i > 0) row_->addSeparator(inlineDivider(this));
        auto* stat = statInline(items_[i], this);
        stats_.push_back(stat);
        values_.push_back(stat->findChild<TokenLabel*>("value", Qt::FindDirectChildrenOnly));
        row_->addWidget(stat);
    }
}

int ComponentPowerStatRow::lineCount() const { return row_->lineCount(); }

}  // namespace pelmox
