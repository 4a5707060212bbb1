#include "Views/Dashboard/HabitScoreCardBody.h"

#include <algorithm>

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Dashboard/HabitGradeHistoryChartView.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Shared/GuiThread.h"

namespace pelmox {
namespace {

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

QSize HabitWhyButton::minimumSizeHint() const { return sizeHint(); }

void HabitWhyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), whyCornerRadius, whyCornerRadius);
    painter.fillPath(plate, resolvedColor(SystemColors::label(), appearance, isDown() ? 0.12 : whyFillOpacity));

    const QColor ink = resolvedColor(SystemColors::label(), appearance, whyContentOpacity);
    const double middle = height() / 2.0;
    const double info = whyScaled(whyInfoFont, *this).pixelSize();
    drawSymbol(painter, "info.circle", QRectF(whyPaddingHorizontal, middle - info / 2, info, info), ink);
    painter.setFont(font());
    painter.setPen(ink);
    const double textX = whyPaddingHorizontal + info + whyItemSpacing;
    painter.drawText(QRectF(textX, 0, width() - textX, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    const double chevron = whyScaled(whyChevronFont, *this).pixelSize();
    drawSymbol(painter, "chevron.right",
               QRectF(width() - whyPaddingHorizontal - chevron, middle - chevron / 2, chevron, chevron),
               resolvedColor(SystemColors::label(), appearance, whyChevronOpacity));
    paintFocusRingIfFocused(painter, *this, whyCornerRadius);
}

void HabitWhyButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange) update();
    QAbstractButton::changeEvent(event);
}

void HabitWhyButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

HabitScoreCardBody::HabitScoreCardBody(PowerViewModel& viewModel, std::function<void()> showDetails, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("HabitScoreCardBody"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    const DisplayState& display = viewModel.displayState.get();
    chart_ = new HabitGradeHistoryChartView(display.habitScoreHistory, display.habitScoreColor, this);
    stack->addSpacing(whyChartTopPadding);
    stack->addWidget(chart_);
    stack->addSpacing(whyButtonTopPadding);
    why_ = new HabitWhyButton(this);
    connect(why_, &QAbstractButton::clicked, this, [showDetails = std::move(showDetails)] {
        if (showDetails) showDetails();
    });
    stack->addWidget(why_);
    observer_ = observeOnGuiThread(viewModel.displayState, this, [this](const DisplayState& state) { show(state); });
}

HabitScoreCardBody::~HabitScoreCardBody() { observer_.reset(); }

void HabitScoreCardBody::show(const DisplayState& display) {
    chart_->setSnapshots(display.habitScoreHistory, display.habitScoreColor);
}

}  // namespace pelmox
