/*
 * Shows a battery habit grade together with its factors, its history and a button for the details.
 * A single `show` pass turns a display state into headline, rows and chart data, so the
 * constructor and the observer take the same path. The last known grade is the only display value
 * kept between passes; colour, factors and history come from the state at hand. The button paints
 * itself from its own font and palette and merely reports clicks: the callback handed to the card
 * decides what opens.
 */
#include "Views/Dashboard/HabitScoreCardBody.h"

#include <algorithm>

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ViewModels/Dashboard/CardBodyValues.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Dashboard/HabitGradeHistoryChartView.h"
#include "Views/Dashboard/MetricCardBody.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr int habitCardSpacing = 8;
constexpr int explanationTopPadding = 4;
constexpr FontSpec explanationFont{12};
constexpr int whyChartTopPadding = 6;
constexpr int whyButtonTopPadding = 6;
constexpr double whyCornerRadius = 8;
constexpr double whyFillOpacity = 0.06;
constexpr double whyContentOpacity = 0.75;
constexpr double whyChevronOpacity = 0.45;
constexpr int whyPaddingVertical = 8;
constexpr int whyPaddingHorizontal = 10;
constexpr int whyItemSpacing = 6;
constexpr FontSpec whyLabelFont{12, FontWeight::semibold};
constexpr FontSpec whyInfoFont{12};
constexpr FontSpec whyChevronFont{10};
constexpr auto whyButtonText = "Why this grade";

QFont whyScaled(const FontSpec& spec, const QWidget& widget) { return scaledFont(spec, widget); }

}  // namespace

HabitWhyButton::HabitWhyButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("HabitWhyButton"));
    setText(QString::fromLatin1(whyButtonText));
    setAccessibleName(text());
    setAccessibleDescription(QStringLiteral("Opens a detailed breakdown of your battery habit grade."));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setScaledFont(*this, whyLabelFont);
}

QSize HabitWhyButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int info = whyScaled(whyInfoFont, *this).pixelSize();
    const int chevron = whyScaled(whyChevronFont, *this).pixelSize();
    const int width = 2 * whyPaddingHorizontal + info + whyItemSpacing + metrics.horizontalAdvance(text()) + whyItemSpacing + chevron;
    return {width, 2 * whyPaddingVertical + std::max(metrics.height(), info)};
}

// The minimum equals the hint, so a layout does not squeeze the label into the chevron.
QSize HabitWhyButton::minimumSizeHint() const { return sizeHint(); }

void HabitWhyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), whyCornerRadius, whyCornerRadius);
    // The pressed state shows only here: the plate goes from 0.06 to 0.12 opacity.
    painter.fillPath(plate, resolvedColor(SystemColors::label(), appearance, isDown() ? 0.12 : whyFillOpacity));

    const QColor ink = resolvedColor(SystemColors::label(), appearance, whyContentOpacity);
    const double middle = height() / 2.0;
    const double info = whyScaled(whyInfoFont, *this).pixelSize();
    drawSymbol(painter, "info.circle", QRectF(whyPaddingHorizontal, middle - info / 2, info, info), ink);
    painter.setFont(font());
    painter.setPen(ink);
    // Text follows the info symbol: with a 12-pixel symbol it starts at 10 + 12 + 6 = 28.
    const double textX = whyPaddingHorizontal + info + whyItemSpacing;
    painter.drawText(QRectF(textX, 0, width() - textX, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    const double chevron = whyScaled(whyChevronFont, *this).pixelSize();
    // The chevron is placed from the right edge, so it stays there when the button is stretched:
    // at a width of 300 and a size of 10 it starts at 280.
    drawSymbol(painter, "chevron.right",
               QRectF(width() - whyPaddingHorizontal - chevron, middle - chevron / 2, chevron, chevron),
               resolvedColor(SystemColors::label(), appearance, whyChevronOpacity));
    paintFocusRingIfFocused(painter, *this, whyCornerRadius);
}

void HabitWhyButton::changeEvent(QEvent* event) {
    // The size hint is computed from the font, so the layout has to ask for it again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange) update();
    QAbstractButton::changeEvent(event);
}

void HabitWhyButton::keyPressEvent(QKeyEvent* event) {
    // Return and Enter are turned into a click here and go no further; other keys, Space among
    // them, keep the base class's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

HabitScoreCardBody::HabitScoreCardBody(PowerViewModel& viewModel, std::function<void()> showDetails, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("HabitScoreCardBody"));
    const DisplayState& display = viewModel.displayState.get();
    // Without a published grade the headline starts from an empty string.
    grade_ = display.habitScore.value_or(std::string());
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(habitCardSpacing);
    metrics_ = new MetricCardBody(this);
    stack->addWidget(metrics_);
    explanation_ = new TokenLabel(SystemColors::primary(), this);
    explanation_->setObjectName(QStringLiteral("HabitExplanation"));
    explanation_->setOpacity(0.4);
    explanation_->setWordWrap(true);
    explanation_->setText(QString::fromUtf8(HabitScoreCardValues::explanation.data(),
                                            static_cast<qsizetype>(HabitScoreCardValues::explanation.size())));
    explanation_->setContentsMargins(0, explanationTopPadding, 0, 0);
    setScaledFont(*explanation_, explanationFont);
    stack->addWidget(explanation_);
    // Built from the same history and colour that `show` passes below, so that first pass finds
    // nothing to rebuild in the chart.
    chart_ = new HabitGradeHistoryChartView(display.habitScoreHistory, display.habitScoreColor, this);
    // Adds to the layout's own spacing: 8 + 6 = 14 pixels above the chart.
    stack->addSpacing(whyChartTopPadding);
    stack->addWidget(chart_);
    stack->addSpacing(whyButtonTopPadding);
    why_ = new HabitWhyButton(this);
    connect(why_, &QAbstractButton::clicked, this, [showDetails = std::move(showDetails)] {
        // An empty callback is allowed; the button then does nothing.
        if (showDetails) showDetails();
    });
    stack->addWidget(why_);
    // Needs `metrics_` and `chart_`, so it runs once both exist, and it fills the card without
    // waiting for a change.
    show(display);
    observer_ = observeOnGuiThread(viewModel.displayState, this, [this](const DisplayState& state) { show(state); });
}

// The observer's callback reaches into child widgets, which the QWidget base destroys later;
// ending it first means no state arrives in between.
HabitScoreCardBody::~HabitScoreCardBody() { observer_.reset(); }

void HabitScoreCardBody::show(const DisplayState& display) {
    // The grade the card was built with stands until a newer one is published.
    if (display.habitScore) grade_ = *display.habitScore;
    MetricCardContent content;
    // The text may be a remembered grade, while the colour is taken from the current state.
    content.headline = HabitScoreCardValues::headline(grade_, display.habitScoreColor);
    content.items.push_back(MetricCardItem::divider());
    // Rows are taken by non-const reference so that each can be moved into the content; with no
    // factors the divider stands alone.
    for (MetricRowContent& row : HabitScoreCardValues::factorRows(display.habitScoreFactors)) {
        content.items.push_back(MetricCardItem::of(std::move(row)));
    }
    metrics_->setContent(std::move(content));
    chart_->setSnapshots(display.habitScoreHistory, display.habitScoreColor);
}

}  // namespace pelmox
