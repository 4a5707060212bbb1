#include "Views/Charts/ComponentPowerHeader.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "Views/Charts/ComponentPowerCells.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace Strip = ComponentPowerStrip;

constexpr FontSpec kStatLabelFont{9, FontWeight::semibold, FontDesign::standard, false, 1.2};
constexpr FontSpec kStatValueFont{11, FontWeight::medium, FontDesign::monospaced, true};
constexpr FontSpec kDividerFont{11};
// Left and right of a stat row's readouts.
constexpr int statRowPadding = 4;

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
        painter.fillRect(QRectF(0, 5, 1, height() - 10),
                         resolvedColor(SystemColors::primary(), appearanceOf(*this), 0.07));
    }
};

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
    value->setObjectName("value");
    row->addWidget(value);
    stat->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    stat->setAccessibleName(qtext(item.label));
    stat->setAccessibleDescription(qtext(item.value));
    infoTip(*stat, qtext(item.tip));
    return stat;
}

QWidget* inlineDivider(QWidget* parent) {
    auto* dot = label(QStringLiteral("\u00B7"), kDividerFont, 0.3, parent);
    dot->setContentsMargins(6, 0, 6, 0);
    return dot;
}

}  // namespace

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
    for (std::size_t i = 0; same && i < cells.size(); ++i) same = cells_[i]->cell().id == cells[i].id;
    if (!same) {
        for (auto* widget : cells_) delete widget;
        for (auto* rule : rules_) delete rule;
        cells_.clear();
        rules_.clear();
        for (const auto& cell : cells) {
            auto* rule = new VerticalRule(this);
            row_->addWidget(rule);
            rules_.push_back(rule);
            auto* view = new ComponentPowerCellView(this);
            const std::string id = cell.id;
            view->setClicked([this, id] { isolate_(Strip::toggledIsolation(isolated_, id)); });
            row_->addWidget(view, 1);
            cells_.push_back(view);
        }
    }
    isolated_ = model.isolatedSeriesID();
    for (std::size_t i = 0; i < cells.size(); ++i) cells_[i]->setCell(std::move(cells[i]));
}

void ComponentPowerInstrumentStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    const QRectF band = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(resolvedColor(SystemColors::primary(), appearance, 0.07), 1));
    painter.setBrush(resolvedColor(SystemColors::primary(), appearance, 0.035));
    painter.drawRoundedRect(band, 7.5, 7.5);
}

ComponentPowerStatRow::ComponentPowerStatRow(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ComponentPowerStatRow::setItems(std::vector<ComponentPowerStrip::StatItem> items) {
    if (items == items_) return;
    items_ = std::move(items);
    for (QWidget* widget : stats_) delete widget;
    for (QWidget* widget : dividers_) delete widget;
    stats_.clear();
    dividers_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) dividers_.push_back(inlineDivider(this));
        stats_.push_back(statInline(items_[i], this));
    }
    for (QWidget* widget : dividers_) widget->show();
    for (QWidget* widget : stats_) widget->show();
    updateGeometry();
    arrange(width(), true);
}

std::pair<int, int> ComponentPowerStatRow::arrange(int width, bool place) const {
    const QMargins margins = contentsMargins() + QMargins(statRowPadding, 0, statRowPadding, 0);
    const int right = width - margins.right();
    int x = margins.left();
    int y = margins.top();
    int lineHeight = 0;
    int lines = stats_.empty() ? 0 : 1;
    for (std::size_t i = 0; i < stats_.size(); ++i) {
        const QSize stat = stats_[i]->sizeHint();
        QWidget* divider = i > 0 ? dividers_[i - 1] : nullptr;
        const int dividerWidth = divider ? divider->sizeHint().width() : 0;
        const bool breaks = divider && x + dividerWidth + stat.width() > right;
        if (breaks) {
            x = margins.left();
            y += lineHeight;
            lineHeight = 0;
            ++lines;
        }
        if (divider) {
            if (place) divider->setVisible(!breaks);
            if (!breaks) {
                const QSize dot = divider->sizeHint();
                if (place) divider->setGeometry(x, y, dot.width(), std::max(dot.height(), stat.height()));
                x += dot.width();
            }
        }
        if (place) stats_[i]->setGeometry(x, y, stat.width(), stat.height());
        x += stat.width();
        lineHeight = std::max(lineHeight, stat.height());
    }
    return {y + lineHeight + margins.bottom(), lines};
}

QSize ComponentPowerStatRow::sizeHint() const {
    const QMargins margins = contentsMargins() + QMargins(statRowPadding, 0, statRowPadding, 0);
    int width = margins.left() + margins.right();
    for (QWidget* widget : stats_) width += widget->sizeHint().width();
    for (QWidget* widget : dividers_) width += widget->sizeHint().width();
    return {width, arrange(width, false).first};
}

QSize ComponentPowerStatRow::minimumSizeHint() const {
    const QMargins margins = contentsMargins() + QMargins(statRowPadding, 0, statRowPadding, 0);
    int widest = 0;
    for (QWidget* widget : stats_) widest = std::max(widest, widget->sizeHint().width());
    const int width = widest + margins.left() + margins.right();
    return {width, arrange(width, false).first};
}

int ComponentPowerStatRow::heightForWidth(int width) const { return arrange(width, false).first; }

bool ComponentPowerStatRow::event(QEvent* event) {
    // A readout's font changed (the text scale): the lines follow.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        lines_ = arrange(width(), true).second;
    }
    return QWidget::event(event);
}

void ComponentPowerStatRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int lines = arrange(width(), true).second;
    if (lines != lines_) {
        lines_ = lines;
        updateGeometry();
    }
}

}  // namespace pelmox
