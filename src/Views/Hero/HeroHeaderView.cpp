/*
 * Builds a header of two text cards above a wattage dial card, plus the small capsule badge that
 * sits in one of the cards. The constructor creates the whole widget tree once. After that,
 * setContent is the path for new data: it stores the content, then hands each part to the
 * headline, the two name lines, the badge and the dial. The two cards share one box layout whose
 * direction fitCards flips, from a row to a column and back, according to the width they need.
 */
#include "Views/Hero/HeroHeaderView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "Views/Shared/Eyebrow.h"
#include "Views/Shared/MetricHeadline.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/ContainerBorder.h"
#include "Views/Shared/RadialGaugeView.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr double cardCornerRadius = 6;
const char* const carbonHelp = "Estimated CO₂ emitted by your Mac today, based on the local grid's carbon intensity.";

// The hairline every card of the header carries while container borders are on.
void cardBorder(QWidget& card) {
    ContainerBorder::attach(card, cardCornerRadius, withOpacity(SystemColors::secondary(), 0.6), 1);
}

// The kerning is absolute, so it does not follow the font size: a caller that changes the size has
// to pick a matching kerning too.
TokenLabel* serifLine(double size, double kerning, const Color& color, QWidget* parent) {
    auto* label = new TokenLabel(color, parent);
    QFont font = serifDisplayFont(size, FontWeight::regular);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    // Its full width when there is room; cut with "…" when the card is squeezed.
    label->setElided(true);
    return label;
}

MetricHeadlineContent headlineContent(const HeroHeaderContent& content) {
    return {content.powerTitle, std::nullopt, content.chipLabel, content.chipColor, std::nullopt,
            MetricHeadlineSize::remaining};
}

}  // namespace

// The fixed size policy holds the badge at its size hint, so the capsule hugs the leaf and the
// text and spare width goes to its neighbours.
CarbonBadge::CarbonBadge(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 3, 7, 3);
    row->setSpacing(4);
    row->addWidget(new SymbolView("leaf.fill", {10, FontWeight::semibold}, ThemeColors::green(), 1, this));
    label_ = new TokenLabel(SystemColors::primary(), this);
    label_->setOpacity(0.85);
    label_->setTextFormat(Qt::PlainText);
    setScaledFont(*label_, {11, FontWeight::medium, FontDesign::standard, true});
    row->addWidget(label_);
    setToolTip(QString::fromUtf8(carbonHelp));
}

// The accessible name is set along with the label so that assistive tools read the same text the
// badge shows.
void CarbonBadge::setText(const std::string& text) {
    label_->setText(QString::fromStdString(text));
    setAccessibleName(QString::fromStdString(text));
}

QString CarbonBadge::text() const { return label_->text(); }

void CarbonBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    // Insetting by half the 0.5 pen keeps the whole outline inside the widget. At a height of 20
    // the path runs from 0.25 to 19.75, and its radius of 9.75 makes both ends full half circles.
    const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const double radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    painter.fillPath(capsule, resolvedColor(ThemeColors::green(), appearance, 0.12));
    painter.setPen(QPen(resolvedColor(ThemeColors::green(), appearance, 0.25), 0.5));
    painter.drawPath(capsule);
}

HeroHeaderView::HeroHeaderView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HeroHeader"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    // A plain QBoxLayout instead of a QHBoxLayout, because fitCards changes its direction later.
    auto* cards = new QBoxLayout(QBoxLayout::LeftToRight);
    cards->setSpacing(12);
    stack->addLayout(cards);
    cards_ = cards;

    powerColumn_ = new QWidget(this);
    powerColumn_->setMinimumWidth(170);
    auto* power = new QVBoxLayout(powerColumn_);
    power->setContentsMargins(10, 10, 10, 10);
    power->setSpacing(4);
    power->addWidget(new Eyebrow("POWER", powerColumn_), 0, Qt::AlignLeft);
    headline_ = new MetricHeadline(headlineContent(content_), powerColumn_);
    power->addWidget(headline_);
    power->addStretch(1);
    cardBorder(*powerColumn_);
    cards->addWidget(powerColumn_, 0, Qt::AlignTop);

    auto* now = new QWidget(this);
    nowColumn_ = now;
    auto* nowStack = new QVBoxLayout(now);
    nowStack->setContentsMargins(10, 10, 10, 10);
    nowStack->setSpacing(0);
    nowStack->addWidget(new Eyebrow("NOW", now), 0, Qt::AlignLeft);
    nowStack->addSpacing(4);
    auto* modelRow = new QHBoxLayout();
    modelRow->setSpacing(10);
    model_ = serifLine(28, -0.6, HeroPalette::textPrimary(), now);
    modelRow->addWidget(model_, 0, Qt::AlignBaseline);
    carbon_ = new CarbonBadge(now);
    modelRow->addWidget(carbon_, 0, Qt::AlignVCenter);
    modelRow->addStretch(1);
    nowStack->addLayout(modelRow);
    chip_ = serifLine(22, -0.44, HeroPalette::textSecondary(), now);
    nowStack->addWidget(chip_);
    nowStack->addStretch(1);
    cardBorder(*now);
    // Aligned left as well as top, so that in a column this card keeps its own width, while the
    // power card, aligned only to the top, fills the width.
    cards->addWidget(now, 0, Qt::AlignTop | Qt::AlignLeft);
    now->raise();
    cards->addStretch(1);

    auto* gaugeCard = new QWidget(this);
    auto* gaugeBox = new QVBoxLayout(gaugeCard);
    gaugeBox->setContentsMargins(10, 8, 10, 8);
    // These values are placeholders until setContent runs at the end of the constructor.
    gauge_ = new RadialGaugeView(0, SystemColors::secondary(), ColorBlindMode::off, std::nullopt, false, gaugeCard);
    gauge_->setMinimumHeight(96);
    gauge_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    gaugeBox->addWidget(gauge_);
    cardBorder(*gaugeCard);
    auto* gaugeOuter = new QVBoxLayout();
    gaugeOuter->setContentsMargins(0, 4, 0, 4);
    gaugeOuter->addWidget(gaugeCard);
    // The stretch of 1 gives the dial the height left over by the cards above.
    stack->addLayout(gaugeOuter, 1);
    // Must come last, since it touches every widget created above. It passes content_ itself, so
    // the assignment inside is a self-assignment.
    setContent(content_, ColorBlindMode::off);
}

// The width both cards need side by side, taken from hints rather than current sizes, so the
// answer does not depend on the present direction. With a power hint of 150 and a now hint of 300
// it is 170 + 12 + 300 = 482.
int HeroHeaderView::cardsWidth() const {
    return std::max(powerColumn_->minimumWidth(), powerColumn_->sizeHint().width()) + cards_->spacing() +
           nowColumn_->sizeHint().width();
}

bool HeroHeaderView::cardsStacked() const { return cards_->direction() == QBoxLayout::TopToBottom; }

// An exact fit still counts as a row: if the cards need 482, a width of 482 keeps them side by
// side and 481 stacks them. An unchanged direction returns early and leaves the layout alone.
void HeroHeaderView::fitCards(int width) {
    const QBoxLayout::Direction direction = cardsWidth() <= width ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (cards_->direction() == direction) return;
    cards_->setDirection(direction);
    // The card's height is asked for at once.
    layout()->activate();
}

QLabel& HeroHeaderView::modelLine() const { return *model_; }
QLabel& HeroHeaderView::chipLine() const { return *chip_; }

// The texts set here feed the size hints cardsWidth reads, but the choice of row or column is left
// to fitCards.
void HeroHeaderView::setContent(const HeroHeaderContent& content, ColorBlindMode colorBlindMode) {
    content_ = content;
    headline_->setContent(headlineContent(content));
    model_->setText(QString::fromStdString(content.modelName));
    chip_->setText(QString::fromStdString(content.chipName));
    // A hidden line takes no room in the layout, so an empty chip name leaves no gap under the
    // model.
    chip_->setVisible(!content.chipName.empty());
    carbon_->setVisible(content.carbon.has_value());
    // Without a carbon value the badge is hidden and keeps its previous text.
    if (content.carbon) carbon_->setText(*content.carbon);
    gauge_->setColorBlindMode(colorBlindMode);
    gauge_->setColor(content.dialColor);
    gauge_->setAdapterWatts(content.adapterWatts);
    gauge_->setWattage(content.wattage);
}

}  // namespace pelmox
