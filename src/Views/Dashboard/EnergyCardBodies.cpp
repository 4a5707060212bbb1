/*
 * Provides a table of top processes, an energy chart for apps or AI agents, and a small label
 * chip. Both card bodies work alike: refresh() reads the caches and the history time scale afresh,
 * and a CardBodyRefresh runs it again for the signals it follows. Each constructor also calls
 * refresh() once, after the widgets or layout it needs are in place. The table either writes new
 * figures into its present widgets or rebuilds them, and then fits its figure columns. Labels are
 * found again by object name and used without a null test, so the names set while building must
 * match those looked up.
 */
#include "Views/Dashboard/EnergyCardBodies.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/Energy/EnergyChartInputs.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Charts/ProcessEnergyChartView.h"
#include "Views/Dashboard/CardBodyRefresh.h"
#include "Views/Dashboard/DashboardEnvironment.h"
#include "Views/Shared/MetricDivider.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/ContainerBorder.h"
#include "Views/Shared/SevenDayHistoryNotice.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace TopValues = TopProcessesCardValues;

constexpr int energyColumnWidth = 64;
constexpr int nowColumnWidth = 52;
constexpr int tickWidth = 3;
constexpr int tickHeight = 14;
constexpr FontSpec leaderNameFont{18, FontWeight::semibold};
constexpr FontSpec leaderEnergyFont{13, FontWeight::regular, FontDesign::monospaced, true};
constexpr FontSpec headerFont{11, FontWeight::semibold, FontDesign::standard, false, 0.8};
constexpr FontSpec placeholderFont{13};
constexpr FontSpec rowNameFont{14};
constexpr FontSpec rowEnergyFont{14, FontWeight::medium, FontDesign::standard, true};
constexpr FontSpec rowNowFont{14, FontWeight::regular, FontDesign::standard, true};
constexpr FontSpec chipFont{10, FontWeight::semibold, FontDesign::standard, false, 0.3};

// The parent owns the label. Callers that pass an empty value fill in the text later, through
// showLeader() or showProcessRow().
TokenLabel* energyText(QWidget* parent, const std::string& value, const Color& color, double opacity, const FontSpec& font) {
    auto* label = new TokenLabel(color, parent);
    label->setText(QString::fromStdString(value));
    label->setOpacity(opacity);
    setScaledFont(*label, font);
    return label;
}

// The width is only a starting value; fitColumns() replaces it after each refresh.
TokenLabel* energyColumn(TokenLabel* label, int width) {
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Gives every label of the column `name` below `body` the width of its widest text, at least
// `minimum`.
void fitColumn(QWidget& body, const QString& name, int minimum) {
    // The search goes through all levels below the body, so the header's label and those of the
    // rows are measured together.
    const auto labels = body.findChildren<TokenLabel*>(name);
    int width = minimum;
    // Two points of slack are added to each text. With a minimum of 52 and texts 40 and 57 wide,
    // the width is the largest of 52, 42 and 59, so 59. Because the count starts at the minimum
    // each time, a column narrows again when its long text is gone.
    for (const TokenLabel* label : labels) width = std::max(width, label->fontMetrics().horizontalAdvance(label->text()) + 2);
    for (TokenLabel* label : labels) label->setFixedWidth(width);
}

// The slim orange bar before a row, as strong as the process's share of the busiest one.
class ActivityTick final : public QWidget {
  public:
    ActivityTick(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {
        setObjectName(QStringLiteral("ActivityTick"));
        setFixedSize(tickWidth, tickHeight);
    }
    double opacity() const { return opacity_; }
    void setOpacity(double opacity) {
        // An unchanged share needs no repaint, which spares most of the work when figures are
        // refreshed in place.
        if (opacity == opacity_) return;
        opacity_ = opacity;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(rect()), 2, 2);
        // The share is capped at 1 before it scales the 70 % ink: 0.5 gives 0.35, while 1 and 2
        // both give 0.7. A share of 0 leaves the bar invisible but keeps its space.
        painter.fillPath(bar, resolvedColor(ThemeColors::orange(), appearanceOf(*this), 0.7 * std::min(opacity_, 1.0)));
    }

  private:
    double opacity_;
};

// Builds the framed line with empty texts. showLeader() fills it, both after a rebuild and when
// only the figures change.
QWidget* leaderBlock(QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("TopProcessLeader"));
    auto* line = new QHBoxLayout(block);
    line->setContentsMargins(6, 6, 6, 6);
    line->setSpacing(8);
    auto* name = energyText(block, {}, ThemeColors::orange(), 1, leaderNameFont);
    name->setObjectName(QStringLiteral("TopProcessLeaderName"));
    name->setElided(true, Qt::ElideMiddle);
    // With the Ignored policy the length of the name does not count towards the layout. A long
    // name is cut in the middle and cannot widen the card or push the energy out.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The name is set at 18 and the energy at 13, so both are aligned to the bottom and not
    // centred.
    line->addWidget(name, 1, Qt::AlignBottom);
    auto* energy = energyText(block, {}, SystemColors::primary(), 0.6, leaderEnergyFont);
    energy->setObjectName(QStringLiteral("TopProcessLeaderEnergy"));
    line->addWidget(energy, 0, Qt::AlignBottom);
    ContainerBorder::attach(*block, 4, withOpacity(SystemColors::secondary(), 0.25), 0.5);
    return block;
}

void showLeader(QWidget& block, const TopValues::Row& first) {
    block.findChild<TokenLabel*>(QStringLiteral("TopProcessLeaderName"))->setText(QString::fromStdString(first.label));
    block.findChild<TokenLabel*>(QStringLiteral("TopProcessLeaderEnergy"))->setText(QString::fromStdString(first.energy));
}

QWidget* headerRow(QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("TopProcessesHeader"));
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const Color& ink = SystemColors::primary();
    line->addWidget(energyText(header, "PROCESS", ink, 0.35, headerFont));
    line->addStretch(1);
    auto* energy = energyColumn(energyText(header, "ENERGY", ink, 0.35, headerFont), energyColumnWidth);
    // The same object name as the energy labels of the rows, so that fitColumn() gives header and
    // figures one width.
    energy->setObjectName(QStringLiteral("EnergyColumn"));
    line->addWidget(energy);
    auto* now = energyColumn(energyText(header, "NOW W", ink, 0.35, headerFont), nowColumnWidth);
    now->setObjectName(QStringLiteral("NowColumn"));
    line->addWidget(now);
    return header;
}

QWidget* processRow(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("TopProcessRow"));
    auto* columns = new QHBoxLayout(line);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(8);
    // Starts fully transparent until showProcessRow() sets the share.
    columns->addWidget(new ActivityTick(0, line), 0, Qt::AlignVCenter);
    auto* name = energyText(line, {}, MetricColors::primaryText(), 1, rowNameFont);
    name->setObjectName(QStringLiteral("TopProcessName"));
    name->setElided(true);
    // As in the leader block, the name takes the width that is left and is elided; it never sets
    // the width of the row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    columns->addWidget(name, 1);
    columns->addSpacing(4);
    auto* energy = energyColumn(energyText(line, {}, MetricColors::primaryText(), 1, rowEnergyFont), energyColumnWidth);
    energy->setObjectName(QStringLiteral("EnergyColumn"));
    columns->addWidget(energy);
    auto* now = energyColumn(energyText(line, {}, MetricColors::secondaryText(), 1, rowNowFont), nowColumnWidth);
    now->setObjectName(QStringLiteral("NowColumn"));
    columns->addWidget(now);
    return line;
}

void showProcessRow(QWidget& line, const TopValues::Row& row) {
    // The tick has no meta-object of its own: found by name.
    static_cast<ActivityTick*>(line.findChild<QWidget*>(QStringLiteral("ActivityTick")))->setOpacity(row.tickOpacity);
    line.findChild<TokenLabel*>(QStringLiteral("TopProcessName"))->setText(QString::fromStdString(row.label));
    // The search starts at this row, so it finds the row's own label and not one of the same name
    // in the header or another row.
    line.findChild<TokenLabel*>(QStringLiteral("EnergyColumn"))->setText(QString::fromStdString(row.energy));
    line.findChild<TokenLabel*>(QStringLiteral("NowColumn"))->setText(QString::fromStdString(row.now));
    // Lets a screen reader take the row as one item: the process as its name, and both figures as
    // its description, which with a present value of 1.5 ends in "1.5 W now".
    line.setAccessibleName(QString::fromStdString(row.label));
    line.setAccessibleDescription(QString::fromStdString(row.energy + ", " + row.now + " W now"));
}

}  // namespace

TopProcessesCardBody::TopProcessesCardBody(const DashboardEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    setObjectName(QStringLiteral("TopProcessesCardBody"));
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(8);
    // The stretch goes in first and stays last, because rebuild() inserts the parts before it. It
    // holds them at the top of the card.
    stack_->addStretch(1);
    refresh();
    // Created after the first refresh(), so the callback finds a table that is already built.
    refresh_ = std::make_unique<CardBodyRefresh>(*this, [this] { refresh(); });
    refresh_->follow(environment_.viewModel.processEnergyCache);
    refresh_->follow(environment_.viewModel.processEnergySummaryCache);
    // Followed for the time scale, which picks the cache entry, and for the text scale, which
    // changes the width of the figures.
    refresh_->follow(environment_.settings.settings);
}

// Ends the refreshes first, since their callback uses this object and its widgets.
TopProcessesCardBody::~TopProcessesCardBody() { refresh_.reset(); }

std::vector<double> TopProcessesCardBody::tickOpacities() const {
    std::vector<double> opacities;
    // The tick has no meta-object of its own: found by name, then checked.
    for (const QWidget* widget : findChildren<QWidget*>(QStringLiteral("ActivityTick"))) {
        if (const auto* tick = dynamic_cast<const ActivityTick*>(widget)) opacities.push_back(tick->opacity());
    }
    return opacities;
}

void TopProcessesCardBody::refresh() {
    const PowerViewModel& viewModel = environment_.viewModel;
    const HistoryTimeScale scale = environment_.settings.settings.snapshot()->historyTimeScale;
    auto rows = TopValues::rows(energyCacheEntry(viewModel.processEnergyCache.get(), scale),
                             energyCacheEntry(viewModel.processEnergySummaryCache.get(), scale));
    // built_ matters for the first run: an empty result equals the empty rows_, and without the
    // flag neither the header nor the placeholder would be made.
    if (!built_ || rows != rows_) {
        // As many rows as shown: they keep their widgets and take the new figures.
        const bool sameLines = built_ && rows.size() == rows_.size();
        // Moved only after the sizes have been compared, because that test still needs the old
        // rows_ as well as the new rows.
        rows_ = std::move(rows);
        built_ = true;
        // Going from five rows to five others only changes texts and ticks; going from five to
        // four, or from none to one, builds the table anew.
        if (sameLines) {
            showFigures();
        } else {
            rebuild();
        }
    }
    // Also after a change of the text scale, which keeps the rows and changes their fonts.
    fitColumns();
}

void TopProcessesCardBody::fitColumns() {
    // The figure columns are 64 and 52 points unless a text at the present text scale (a figure,
    // or the header's "NOW W" at the largest sizes) needs more; every row and the header keep
    // one width so the figures line up.
    fitColumn(*this, QStringLiteral("EnergyColumn"), energyColumnWidth);
    fitColumn(*this, QStringLiteral("NowColumn"), nowColumnWidth);
}

void TopProcessesCardBody::showFigures() {
    // leader_ is set only when there are rows, so front() has an element to return.
    if (leader_) showLeader(*leader_, rows_.front());
    // Needs one widget for each row. rebuild() makes them before it calls this, and refresh()
    // comes here directly only when the number of rows is unchanged.
    for (std::size_t i = 0; i < rows_.size(); ++i) showProcessRow(*processRows_[i], rows_[i]);
}

void TopProcessesCardBody::rebuild() {
    // Deleting a part also takes it out of the layout. The stretch is not among the parts, so it
    // remains.
    for (QWidget* part : parts_) delete part;
    parts_.clear();
    leader_ = nullptr;
    placeholder_ = nullptr;
    const auto add = [this](QWidget* part) {
        // The number of parts so far is the next free place before the stretch: the first part
        // goes to 0, the second to 1. The part is therefore recorded only after it has been
        // inserted.
        stack_->insertWidget(static_cast<int>(parts_.size()), part);
        parts_.push_back(part);
    };
    // The leader repeats the first row in larger type; the list below still starts with that row.
    if (!rows_.empty()) {
        leader_ = leaderBlock(this);
        add(leader_);
        add(new MetricDivider(this));
    }
    add(headerRow(this));
    // Without rows the header stays, and the placeholder takes the place of the figures above an
    // empty list.
    if (rows_.empty()) {
        placeholder_ = energyText(this, std::string(TopValues::placeholder), SystemColors::primary(), 0.45, placeholderFont);
        placeholder_->setObjectName(QStringLiteral("TopProcessesPlaceholder"));
        placeholder_->setContentsMargins(0, 4, 0, 4);
        add(placeholder_);
    }
    auto* list = new QWidget(this);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(6);
    // The old rows were children of the list deleted above, so their pointers are dropped before
    // new ones are added.
    processRows_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        processRows_.push_back(processRow(list));
        listLayout->addWidget(processRows_.back());
    }
    add(list);
    showFigures();
    // Another number of rows changes the height the card asks for, so the layout around it has to
    // measure again.
    updateGeometry();
}

EnergyChartCardBody::EnergyChartCardBody(const DashboardEnvironment& environment, Kind kind, QWidget* parent)
    : QWidget(parent), environment_(environment), kind_(kind) {
    setObjectName(kind == Kind::apps ? QStringLiteral("ProcessEnergyCardBody") : QStringLiteral("AIEnergyCardBody"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    notice_ = new SevenDayHistoryNotice(EnergyCardValues::noticeMinHeight, this);
    chart_ = new ProcessEnergyChartView(environment_.settings, {environment_.services.clock, {}}, this);
    stack->addWidget(notice_);
    stack->addWidget(chart_);
    stack->addStretch(1);
    // The notice and the chart both exist by now, as refresh() sets the visibility of each.
    refresh();
    refresh_ = std::make_unique<CardBodyRefresh>(*this, [this] { refresh(); });
    PowerViewModel& viewModel = environment_.viewModel;
    // Only the two caches of this card's own kind are followed, so new figures for the other kind
    // cause no refresh here.
    if (kind_ == Kind::apps) {
        refresh_->follow(viewModel.processEnergyCache);
        refresh_->follow(viewModel.processEnergySummaryCache);
    } else {
        refresh_->follow(viewModel.aiEnergyCache);
        refresh_->follow(viewModel.aiEnergySummaryCache);
    }
    // Followed because the choice between notice and chart depends on how far the history reaches,
    // not only on the energy figures.
    refresh_->follow(viewModel.oldestHistoryDate);
    refresh_->follow(environment_.settings.settings);
}

EnergyChartCardBody::~EnergyChartCardBody() { refresh_.reset(); }

void EnergyChartCardBody::refresh() {
    PowerViewModel& viewModel = environment_.viewModel;
    const HistoryTimeScale scale = environment_.settings.settings.snapshot()->historyTimeScale;
    const bool waiting = EnergyCardValues::showsNotice(scale, viewModel.hasDayOfHistory());
    // Exactly one of the two is visible: the notice while the chosen scale lacks the history it
    // needs, otherwise the chart.
    notice_->setVisible(waiting);
    chart_->setVisible(!waiting);
    // The hidden chart keeps its former inputs; the refresh that shows it again also gives it new
    // ones.
    if (waiting) return;
    chart_->setInputs(kind_ == Kind::apps ? appEnergyChartInputs(viewModel, scale)
                                          : agentEnergyChartInputs(viewModel, scale));
}

WindowLabelChip::WindowLabelChip(const std::string& value, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WindowLabelChip"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    label_ = energyText(this, value, SystemColors::primary(), 0.45, chipFont);
    layout->addWidget(label_);
    // The chip is as large as its text plus 6 points at each side and 2 above and below, and is
    // not stretched by the layout around it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void WindowLabelChip::setText(const std::string& value) { label_->setText(QString::fromStdString(value)); }

// Draws only the plate. Qt paints a widget before its children, so the label's text lies on top.
void WindowLabelChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 4, 4);
    // The tint is a little stronger in the dark appearance, 8 % against 6 %.
    painter.fillPath(plate, resolvedColor(SystemColors::primary(), appearance, appearance == Appearance::dark ? 0.08 : 0.06));
}

}  // namespace pelmox
