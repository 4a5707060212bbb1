/*
 * Draws the rows of the battery-control strip: a pulsing dot with a discharge headline, a time and
 * power estimate, and the two action pills. Each row is built once with empty texts and then
 * refreshed through its set(), which takes values that are already decided and formats or copies
 * them into labels and pills. Clicks travel the other way, through the action row's two callbacks.
 * The first two rows leave placement to Qt layouts, while the action row positions its pills by
 * hand, so each change of pill size or text there has to end in place().
 */
#include "Views/Shared/BatteryControl/BatteryControlStripRows.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>

#include "Utilities/ThemeColors.h"
#include "Views/Shared/BatteryControl/BatteryControlNoticeRow.h"
#include "Views/Shared/BatteryControl/PelmoxPillButton.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace Actions = BatteryControlStripActions;

constexpr double dotSide = 8;
constexpr int pulseHalfPeriodMs = 1000;

TokenLabel* rowLabel(QWidget* parent, const Color& color, double opacity, const FontSpec& font) {
    auto* label = new TokenLabel(color, parent);
    label->setOpacity(opacity);
    // Plain text keeps Qt from guessing at rich text, so characters such as "<" appear as written.
    label->setTextFormat(Qt::PlainText);
    setScaledFont(*label, font);
    return label;
}

}  // namespace

DischargeStatusDot::DischargeStatusDot(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    // Dim to bright in one second and back in the next, for as long as it is shown.
    animation_.setDuration(2 * pulseHalfPeriodMs);
    animation_.setStartValue(0.0);
    animation_.setKeyValueAt(0.5, 1.0);
    animation_.setEndValue(0.0);
    // The curve eases the whole two-second loop, not each half: after 500 ms the progress of 0.25
    // becomes about 0.146, which lies 29% of the way to the key value at 0.5, so pulse_ is about
    // 0.29.
    animation_.setEasingCurve(QEasingCurve::InOutSine);
    animation_.setLoopCount(-1);
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pulse_ = value.toDouble();
        update();
    });
}

// The motion setting is read each time the dot is shown. With reduced motion pulse_ goes straight
// to 1 and the animation does not start, so the dot is painted at its brightest.
void DischargeStatusDot::showEvent(QShowEvent* event) {
    pulse_ = reduceMotionOf(*this) ? 1 : 0;
    if (!reduceMotionOf(*this)) animation_.start();
    QWidget::showEvent(event);
}

void DischargeStatusDot::hideEvent(QHideEvent* event) {
    // The loop count of -1 means the animation never ends by itself; without this stop it would
    // keep asking a hidden widget to repaint.
    animation_.stop();
    QWidget::hideEvent(event);
}

void DischargeStatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    const QRectF dot(QPointF(width() / 2.0 - dotSide / 2, height() / 2.0 - dotSide / 2), QSizeF(dotSide, dotSide));
    // The opacity runs from 0.25 at pulse 0 to 0.7 at pulse 1; halfway it is 0.475.
    const double glow = 0.25 + (0.7 - 0.25) * pulse_;
    // The layer reaches 4 beyond the dot on each side to leave the blur room: 8 + 2 * 4 = 16,
    // exactly the widget's fixed side. The sharp dot is painted afterwards so that it lies on top
    // of its glow.
    paintBlurredLayer(painter, dot.adjusted(-4, -4, 4, 4), 2, [&](QPainter& layer) {
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        layer.setBrush(resolvedColor(ThemeColors::orange(), appearance, glow));
        layer.drawEllipse(dot);
    });
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolvedColor(ThemeColors::orange(), appearance, 0.45 + (1 - 0.45) * pulse_));
    painter.drawEllipse(dot);
}

DischargeStatusRow::DischargeStatusRow(QWidget* parent) : TintedPlate(BatteryControlNoticeRow::dischargePlate(), parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    dot_ = new DischargeStatusDot(this);
    row->addWidget(dot_);
    headline_ = rowLabel(this, ThemeColors::orange(), 0.95, {11, FontWeight::medium});
    row->addWidget(headline_);
    separator_ = rowLabel(this, SystemColors::primary(), 0.4, {11});
    separator_->setText(QStringLiteral("·"));
    row->addWidget(separator_);
    detail_ = rowLabel(this, SystemColors::primary(), 0.65, {11, FontWeight::regular, FontDesign::monospaced});
    row->addWidget(detail_);
    row->addStretch(1);
}

void DischargeStatusRow::set(std::int64_t limit, std::optional<int> capacity, std::optional<double> drawW) {
    headline_->setText(qtext(Actions::dischargeHeadline(limit, capacity)));
    // Without a detail the separator is hidden along with it, so the headline does not end in a
    // stray "·". The accessible name depends on the limit alone and does not change with each new
    // capacity or power reading.
    const auto detail = Actions::dischargeDetail(drawW);
    separator_->setVisible(detail.has_value());
    detail_->setVisible(detail.has_value());
    detail_->setText(detail ? qtext(*detail) : QString());
    setAccessibleName(qtext(Actions::dischargeAccessibleLabel(limit)));
}

BatteryControlEstimateRow::BatteryControlEstimateRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 0);
    row->setSpacing(8);
    estimate_ = rowLabel(this, ThemeColors::orange(), 0.9, {11, FontWeight::medium, FontDesign::monospaced});
    row->addWidget(estimate_);
    row->addWidget(rowLabel(this, SystemColors::primary(), 0.4, {11}));
    // Index 1 is the separator added just above, after estimate_ at index 0. The cast is
    // unchecked, so a widget inserted before it must move this index too.
    static_cast<TokenLabel*>(row->itemAt(1)->widget())->setText(QStringLiteral("·"));
    power_ = rowLabel(this, SystemColors::primary(), 0.65, {11});
    row->addWidget(power_);
    row->addStretch(1);
}

void BatteryControlEstimateRow::set(const BatteryControlStripEstimate& estimate) {
    estimate_->setColor(estimate.topOff ? ThemeColors::blue() : ThemeColors::orange());
    estimate_->setText(qtext(estimate.estimate));
    power_->setText(qtext(estimate.power));
    setAccessibleName(qtext(estimate.accessibleLabel()));
}

// The height follows from the width, because stacked pills need two lines; the policy has to say
// so for a parent layout to ask heightForWidth(). makePills() comes last since it places the pills
// using topPadding_.
BatteryControlActionRow::BatteryControlActionRow(int topPadding, QWidget* parent)
    : QWidget(parent), topPadding_(topPadding) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    makePills();
}

// Replaces both pills, so pointers taken earlier from forceDischarge() or topUp() are no longer
// valid after setCompact(). The new pills have no text until the next set(). On the first call
// both pointers are null and the deletes do nothing.
void BatteryControlActionRow::makePills() {
    delete forceDischarge_;
    delete topUp_;
    forceDischarge_ = new PelmoxPillButton(QString(), {ThemeColors::orange(), "arrow.down.to.line", false, compact_}, this);
    topUp_ = new PelmoxPillButton(QString(), {ThemeColors::teal(), "bolt.fill", false, compact_}, this);
    // The callback is looked up at the click, so it may be assigned after construction and it
    // survives a rebuild of the pills.
    QObject::connect(forceDischarge_, &QAbstractButton::clicked, this, [this] {
        if (onForceDischarge) onForceDischarge();
    });
    QObject::connect(topUp_, &QAbstractButton::clicked, this, [this] {
        if (onTopUp) onTopUp();
    });
    // Qt does not show a child that is created while its parent is already visible, which is the
    // case when setCompact() rebuilds the pills.
    forceDischarge_->show();
    topUp_->show();
    updateGeometry();
    place();
}

void BatteryControlActionRow::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    makePills();
}

void BatteryControlActionRow::set(const BatteryControlStripPill& forceDischarge, const BatteryControlStripPill& topUp) {
    const auto apply = [](PelmoxPillButton& pill, const BatteryControlStripPill& look) {
        pill.setAccent(pill.pillStyle().accent, look.icon);
        pill.setEmphasized(look.emphasized);
        pill.setLoading(look.loading);
        pill.setEnabled(look.enabled);
        pill.setText(qtext(look.title));
        pill.setToolTip(qtext(look.help));
        pill.setAccessibleName(qtext(look.accessibilityLabel));
        pill.setAccessibleDescription(qtext(look.help));
    };
    apply(*forceDischarge_, forceDischarge);
    apply(*topUp_, topUp);
    // New titles can change the pills' size hints and even tip the row into stacking, so the
    // parent layout is told and the pills are placed again.
    updateGeometry();
    place();
}

int BatteryControlActionRow::pillHeight() const {
    return std::max(forceDischarge_->sizeHint().height(), topUp_->sizeHint().height());
}

bool BatteryControlActionRow::stacked(int width) const {
    if (compact_) return false;
    // A regular pill never shrinks its label: it needs at least its own width.
    const int pill = std::max({regularPillWidth, forceDischarge_->sizeHint().width(), topUp_->sizeHint().width()});
    // With pills of 200 the limit is 2 * 200 + 14 = 414: a width of 413 stacks, 414 does not. A
    // label that needs 230 raises it to 474.
    return width < 2 * pill + regularSpacing;
}

// Uses the same stacked() rule as place(); if the two differed, the second pill would fall outside
// the height reserved here.
int BatteryControlActionRow::heightForWidth(int width) const {
    const int pill = pillHeight();
    return topPadding_ + (stacked(width) ? 2 * pill + stackedSpacing : pill);
}

QSize BatteryControlActionRow::sizeHint() const {
    const int width = compact_ ? forceDischarge_->sizeHint().width() + topUp_->sizeHint().width() + stackedSpacing
                               : 2 * regularPillWidth + regularSpacing;
    return {width, heightForWidth(width)};
}

QSize BatteryControlActionRow::minimumSizeHint() const {
    const int width = compact_ ? forceDischarge_->minimumSizeHint().width() * 2 + stackedSpacing
                               : std::max(forceDischarge_->sizeHint().width(), topUp_->sizeHint().width());
    // In regular size the minimum is the width of the wider pill, since the pills can stack; the
    // height is then that of the stacked form.
    return {width, heightForWidth(width)};
}

void BatteryControlActionRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void BatteryControlActionRow::place() {
    const int width = this->width();
    const int height = pillHeight();
    if (compact_) {
        // The second pill is measured from the right edge, so an odd pixel ends up in the gap: a
        // width of 301 gives two pills of 146 and a gap of 9.
        const int each = (width - stackedSpacing) / 2;
        forceDischarge_->setGeometry(0, topPadding_, each, height);
        topUp_->setGeometry(width - each, topPadding_, each, height);
    } else if (stacked(width)) {
        forceDischarge_->setGeometry(0, topPadding_, width, height);
        topUp_->setGeometry(0, topPadding_ + height + stackedSpacing, width, height);
    } else {
        const int pill = std::max({regularPillWidth, forceDischarge_->sizeHint().width(), topUp_->sizeHint().width()});
        // Centres the pair: at a width of 500 with pills of 200, left is (500 - 414) / 2 = 43 and
        // the second pill runs from 257 to 457, leaving 43 on the right as well.
        const int left = (width - 2 * pill - regularSpacing) / 2;
        forceDischarge_->setGeometry(left, topPadding_, pill, height);
        topUp_->setGeometry(left + pill + regularSpacing, topPadding_, pill, height);
    }
}

}  // namespace pelmox
