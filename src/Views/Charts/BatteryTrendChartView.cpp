/*
 * Shows the history of battery health or cycle count as a chart or, when the model asks for it, as
 * a placeholder, with a note on top while no battery is installed. The two subclasses pack their
 * arguments into one set of inputs for showInputs(), which passes the entries through days_ and
 * replaces model_ only if something differs. rebuild() then copies the model's texts into the
 * widgets and picks which of them are visible. The plot widget reads the same model_ by reference,
 * so it needs no more than an update() afterwards. A resize of the date row refreshes only the
 * dates.
 */
#include "Views/Charts/BatteryTrendChartView.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/BatteryTrendPlot.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/LocaleDates.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

// The plot area: paints BatteryTrendPlot on every paint event.
class BatteryTrendPlotWidget final : public QWidget {
  public:
    // Keeps a reference, so the model has to stay the same object for as long as this widget
    // paints. The view meets this by assigning new values into its model_ member.
    BatteryTrendPlotWidget(const BatteryTrendModel& model, QWidget* parent) : QWidget(parent), model_(model) {
        setObjectName(QStringLiteral("plot"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumHeight(static_cast<int>(BatteryTrendModel::chartMinHeight));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPainterCanvas canvas(painter, appearanceOf(*this));
        // The plot is made anew from the present model and size on each paint, so there is no
        // stored geometry to refresh after a resize or a new model.
        BatteryTrendPlot::make(model_, {static_cast<double>(width()), static_cast<double>(height())}).draw(canvas);
    }

  private:
    const BatteryTrendModel& model_;
};

namespace {

constexpr FontSpec kTrendAxisFont{11, FontWeight::regular, FontDesign::monospaced};
constexpr FontSpec kTrendValueFont{15, FontWeight::semibold, FontDesign::monospaced};
constexpr FontSpec kTrendReadoutFont{11};
constexpr FontSpec kTrendBigFont{30, FontWeight::semibold, FontDesign::monospaced};
constexpr FontSpec kTrendDesignFont{15, FontWeight::regular, FontDesign::monospaced};
constexpr FontSpec kTrendNoteFont{12};
// The number of date labels made up front. showDateRow() hides those it does not need and shows no
// more than this, even if the model returns a longer list.
constexpr int kMaxDateLabels = 5;

TokenLabel* trendLabel(QWidget* parent, const Color& color, double opacity, const FontSpec& font,
                       Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new TokenLabel(color, parent);
    label->setOpacity(opacity);
    label->setAlignment(alignment);
    setScaledFont(*label, font);
    return label;
}

}  // namespace

// Starts from a model with empty inputs, because the build steps below already ask it for texts
// and colours. rebuild() is not run here; the first showInputs() does that, even when its inputs
// equal the empty ones.
BatteryTrendChartView::BatteryTrendChartView(BatteryTrendKind kind, QWidget* parent)
    : QWidget(parent), kind_(kind), model_(kind, {}, std::nullopt, std::nullopt) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    batteryNote_ = trendLabel(this, SystemColors::primary(), 0.55, kTrendNoteFont);
    batteryNote_->setObjectName(QStringLiteral("batteryNote"));
    batteryNote_->setWordWrap(true);
    batteryNote_->setContentsMargins(0, 0, 0, 4);
    batteryNote_->hide();
    root->addWidget(batteryNote_);
    buildChart();
    buildPlaceholder();
    // The tip is taken once, from the model with empty inputs; rebuild() does not refresh it.
    infoTip(*chart_, qtext(model_.infoTip()));
    root->addWidget(chart_, 1);
    root->addWidget(placeholder_);
    root->addStretch(0);
}

void BatteryTrendChartView::buildChart() {
    chart_ = new QWidget(this);
    chart_->setObjectName(QStringLiteral("trendChart"));
    auto* stack = new QVBoxLayout(chart_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);

    chartArea_ = new QWidget(chart_);
    chartArea_->setObjectName(QStringLiteral("chartArea"));
    chartArea_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* area = new QHBoxLayout(chartArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(3);
    auto* axis = new QWidget(chartArea_);
    axis->setFixedWidth(static_cast<int>(BatteryTrendModel::axisLabelWidth));
    // Axis, plot and value column share this minimum height and stretch together, which keeps the
    // two axis labels level with the plot's top and bottom edges.
    axis->setMinimumHeight(static_cast<int>(BatteryTrendModel::chartMinHeight));
    auto* axisLayout = new QVBoxLayout(axis);
    axisLayout->setContentsMargins(0, 0, 0, 0);
    axisLayout->setSpacing(0);
    upperLabel_ = trendLabel(axis, SystemColors::primary(), 0.4, kTrendAxisFont, Qt::AlignHCenter | Qt::AlignTop);
    upperLabel_->setObjectName(QStringLiteral("axisUpper"));
    lowerLabel_ = trendLabel(axis, SystemColors::primary(), 0.4, kTrendAxisFont, Qt::AlignHCenter | Qt::AlignBottom);
    lowerLabel_->setObjectName(QStringLiteral("axisLower"));
    axisLayout->addWidget(upperLabel_);
    axisLayout->addStretch(1);
    axisLayout->addWidget(lowerLabel_);
    area->addWidget(axis);
    plot_ = new BatteryTrendPlotWidget(model_, chartArea_);
    area->addWidget(plot_, 1);
    value_ = trendLabel(chartArea_, SystemColors::primary(), 1, kTrendValueFont, Qt::AlignRight | Qt::AlignVCenter);
    value_->setObjectName(QStringLiteral("currentValue"));
    value_->setMinimumWidth(static_cast<int>(BatteryTrendModel::currentValueMinWidth));
    value_->setMinimumHeight(static_cast<int>(BatteryTrendModel::chartMinHeight));
    value_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    area->addWidget(value_);
    stack->addWidget(chartArea_, 1);

    readout_ = trendLabel(chart_, ThemeColors::forecast(), 1, kTrendReadoutFont);
    readout_->setObjectName(QStringLiteral("forecastReadout"));
    readout_->setWordWrap(true);
    stack->addWidget(readout_);

    dateRow_ = new QWidget(chart_);
    dateRow_->setObjectName(QStringLiteral("dateRow"));
    dateLayout_ = new QHBoxLayout(dateRow_);
    dateLayout_->setSpacing(4);
    // The row holds these labels and nothing else; showDateRow() finds them by index and casts
    // each item to a label, so another widget or a stretch in this layout would break it.
    for (int index = 0; index < kMaxDateLabels; ++index) {
        auto* label = trendLabel(dateRow_, SystemColors::primary(), 0.5, kTrendAxisFont);
        label->setObjectName(QStringLiteral("dateLabel"));
        // Ignoring the width hint leaves the sharing to the equal stretch factors, so each visible
        // label gets the same width however long its date is. Hidden labels take no space.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        dateLayout_->addWidget(label, 1);
    }
    dateRow_->installEventFilter(this);
    stack->addWidget(dateRow_);
}

void BatteryTrendChartView::buildPlaceholder() {
    placeholder_ = new QWidget(this);
    placeholder_->setObjectName(QStringLiteral("trendPlaceholder"));
    auto* stack = new QVBoxLayout(placeholder_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(8);
    placeholderValue_ = trendLabel(placeholder_, model_.color(), 1, kTrendBigFont);
    placeholderValue_->setObjectName(QStringLiteral("placeholderValue"));
    placeholderDesign_ = trendLabel(placeholder_, SystemColors::primary(), 0.45, kTrendDesignFont);
    placeholderDesign_->setObjectName(QStringLiteral("placeholderDesign"));
    // Both on the bottom edge; the design count is lifted onto the value's baseline in rebuild().
    valueRow->addWidget(placeholderValue_, 0, Qt::AlignBottom);
    valueRow->addWidget(placeholderDesign_, 0, Qt::AlignBottom);
    valueRow->addStretch(1);
    stack->addLayout(valueRow);
    placeholderNote_ = trendLabel(placeholder_, SystemColors::primary(), 0.45, kTrendNoteFont);
    placeholderNote_->setObjectName(QStringLiteral("placeholderNote"));
    placeholderNote_->setWordWrap(true);
    placeholderNote_->setText(QString::fromUtf8(BatteryTrendModel::placeholderNote));
    stack->addWidget(placeholderNote_);
}

// Keeps the model and its history: only the notes and the choice of visible parts depend on this
// flag.
void BatteryTrendChartView::setBatteryInstalled(bool installed) {
    if (installed == batteryInstalled_) return;
    batteryInstalled_ = installed;
    rebuild();
}

void BatteryTrendChartView::showInputs(BatteryTrendInputs inputs) {
    // Read before update(), because the check below compares it with the count afterwards to learn
    // whether this call rebuilt the days.
    const std::size_t rebuilds = days_.rebuildCount();
    const auto& days = days_.update(inputs.entries);
    // Hosts hand the inputs over on every reading; an unchanged chart is not laid out again.
    if (shownOnce_ && rebuilds == days_.rebuildCount() && inputs.current == model_.current() &&
        inputs.forecast == model_.forecast() && inputs.designCycleCount == model_.designCycleCount()) {
        return;
    }
    shownOnce_ = true;
    model_ = BatteryTrendModel(kind_, days, inputs.current, std::move(inputs.forecast), inputs.designCycleCount);
    rebuild();
}

// Without a battery there are three outcomes. No recorded days gives the no-battery note and no
// placeholder; days too few for a chart give the removed-battery note above the placeholder,
// without the placeholder's own note; otherwise that note stands above the chart.
void BatteryTrendChartView::rebuild() {
    const bool placeholder = model_.showsPlaceholder();
    // Without a battery and without its history there is nothing to show but that.
    const bool nothing = !batteryInstalled_ && model_.days().empty();
    batteryNote_->setVisible(!batteryInstalled_);
    batteryNote_->setText(QString::fromUtf8(nothing ? BatteryTrendModel::noBatteryNote
                                                    : BatteryTrendModel::removedBatteryNote));
    // A removed battery's trend appears no more.
    placeholderNote_->setVisible(batteryInstalled_);
    placeholder_->setVisible(placeholder && !nothing);
    chart_->setVisible(!placeholder);
    if (placeholder) {
        placeholderValue_->setText(qtext(model_.placeholderValueText()));
        placeholderValue_->setColor(model_.placeholderHasValue() ? model_.color() : SystemColors::primary());
        placeholderValue_->setOpacity(model_.placeholderHasValue() ? 1 : 0.35);
        const auto design = model_.placeholderDesignText();
        placeholderDesign_->setVisible(design.has_value());
        placeholderDesign_->setText(qtext(design.value_or("")));
        // Text on a common bottom edge has its baseline one descent above it. With descents of 8
        // and 4, the smaller text gets a bottom margin of 4 and both baselines meet; a negative
        // difference is held at zero.
        const int lift = placeholderValue_->fontMetrics().descent() - placeholderDesign_->fontMetrics().descent();
        placeholderDesign_->setContentsMargins(0, 0, 0, std::max(0, lift));
        setAccessibleName({});
        setAccessibleDescription({});
        // The chart's widgets keep their old texts while hidden. That does no harm, because the
        // next pass without a placeholder sets them again before they matter.
        return;
    }
    // Without an axis the whole area goes, including the plot and the current value; the forecast
    // text and the date row are separate and can remain.
    chartArea_->setVisible(model_.axis().has_value());
    upperLabel_->setText(qtext(model_.axisUpperText()));
    lowerLabel_->setText(qtext(model_.axisLowerText()));
    const auto current = model_.currentValueText();
    value_->setVisible(current.has_value());
    value_->setText(qtext(current.value_or("")));
    chartArea_->setAccessibleName(qtext(model_.accessibilityLabel()));
    chartArea_->setAccessibleDescription(qtext(model_.accessibilitySummary()));
    const auto readout = model_.forecastReadout();
    // Limits the wrapped text to two lines, worked out from the present font at each rebuild: a
    // line spacing of 14 allows a height of 28.
    readout_->setMaximumHeight(2 * readout_->fontMetrics().lineSpacing());
    readout_->setVisible(readout.has_value());
    readout_->setText(qtext(readout.value_or("")));
    showDateRow();
    plot_->update();
}

void BatteryTrendChartView::showDateRow() {
    // The count of labels suits labels at their base size; at a larger text scale each takes more
    // of the row, so fewer fit without running into each other.
    const auto* first = static_cast<TokenLabel*>(dateLayout_->itemAt(0)->widget());
    // A label font of 22 pixels against the base of 11 gives a scale of 2, so for a row 400 wide
    // the model is asked which dates fit in 200. A font below the base size counts as 1 and does
    // not add dates.
    const double scale = std::max(1.0, first->font().pixelSize() / kTrendAxisFont.size);
    const auto labels = model_.dateLabels(dateRowWidth_ / scale, localeMonthDay);
    // The inset uses the real row width, not the scaled one, because it is a distance on the
    // screen and does not depend on the text size.
    dateLayout_->setContentsMargins(static_cast<int>(BatteryTrendModel::xAxisLeadingInset), 0,
                                    static_cast<int>(std::lround(model_.dateRowTrailingInset(dateRowWidth_))), 0);
    for (int index = 0; index < kMaxDateLabels; ++index) {
        auto* label = static_cast<TokenLabel*>(dateLayout_->itemAt(index)->widget());
        const auto shown = static_cast<std::size_t>(index);
        label->setVisible(shown < labels.size());
        if (shown >= labels.size()) continue;
        label->setText(qtext(labels[shown]));
        const bool first = index == 0;
        const bool last = shown + 1 == labels.size();
        // The outer dates sit flush with the ends of the row and the others are centred: three
        // labels go left, centre, right. The first is tested before the last, so a single label is
        // left-aligned.
        label->setAlignment((first ? Qt::AlignLeft : last ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
    }
}

bool BatteryTrendChartView::eventFilter(QObject* watched, QEvent* event) {
    // The row's full width decides how many dates fit and how far the forecast's third reaches.
    if (watched == dateRow_ && event->type() == QEvent::Resize) {
        const double measured = dateRow_->width();
        // Only a new width matters, and comparing it stops a repeat when the changed margins lead
        // to another layout.
        if (measured != dateRowWidth_) {
            dateRowWidth_ = measured;
            showDateRow();
            // Applies the new margins and labels now instead of at the next layout request, so the
            // row is already right when this resize is done.
            dateLayout_->activate();
        }
    }
    return QWidget::eventFilter(watched, event);
}

HealthTrendView::HealthTrendView(QWidget* parent) : BatteryTrendChartView(BatteryTrendKind::health, parent) {
    setObjectName(QStringLiteral("healthTrend"));
}

void HealthTrendView::setInputs(std::vector<CapacityLogEntry> entries, std::optional<double> currentHealth,
                                std::optional<ForecastSeries> forecast) {
    // The order is entries, current value, forecast, design cycle count; health has no design
    // count and passes none.
    showInputs({std::move(entries), currentHealth, std::move(forecast), std::nullopt});
}

CycleTrendView::CycleTrendView(QWidget* parent) : BatteryTrendChartView(BatteryTrendKind::cycles, parent) {
    setObjectName(QStringLiteral("cycleTrend"));
}

// The design count comes before the current one here but last in the inputs built below. Both have
// the same type, so the compiler would accept them swapped.
void CycleTrendView::setInputs(std::vector<CapacityLogEntry> entries, std::optional<std::int64_t> designCycleCount,
                               std::optional<std::int64_t> currentCycles, std::optional<ForecastSeries> forecast) {
    std::optional<double> current;
    // An unknown count stays empty instead of becoming 0, which would be taken for a real reading.
    // The conversion gives health and cycles one common value type.
    if (currentCycles) current = static_cast<double>(*currentCycles);
    showInputs({std::move(entries), current, std::move(forecast), designCycleCount});
}

}  // namespace pelmox
