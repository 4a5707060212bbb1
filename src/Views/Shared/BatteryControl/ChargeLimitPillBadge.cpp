/*
 * Shows a pill's text, with a spinner beside it while the pill's `handshake` flag is set, over a
 * rounded plate. Child widgets in a row draw the word and the spinner, while the badge itself
 * paints only the plate behind them. `setPill` copies the pill, updates the children and schedules
 * a repaint, which reads the stored copy.
 */
#include "Views/Shared/BatteryControl/ChargeLimitPillBadge.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Shared/BadgeStyle.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/ProgressSpinner.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// The small indicator scaled by 0.6 in a 12-point frame.
constexpr double pillSpinnerDiameter = 16 * 0.6;
constexpr int pillSpinnerFrame = 12;

}  // namespace

ChargeLimitPillBadge::ChargeLimitPillBadge(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(
        static_cast<int>(StatusBadgeStyle::horizontalPadding), static_cast<int>(StatusBadgeStyle::verticalPadding),
        static_cast<int>(StatusBadgeStyle::horizontalPadding), static_cast<int>(StatusBadgeStyle::verticalPadding));
    layout->setSpacing(5);
    spinner_ = new ProgressSpinner(ThemeColors::blue(), pillSpinnerDiameter, pillSpinnerFrame, this);
    label_ = new TokenLabel(ThemeColors::blue(), this);
    setScaledFont(*label_, {11, FontWeight::semibold});
    layout->addWidget(spinner_, 0, Qt::AlignVCenter);
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    // Hidden until a pill with a handshake arrives; a hidden widget takes no room or spacing in
    // the row.
    spinner_->setVisible(false);
}

void ChargeLimitPillBadge::setPill(const ChargeLimitPill& pill) {
    pill_ = pill;
    spinner_->setVisible(pill_.handshake);
    label_->setText(qtext(pill_.text));
    label_->setColor(pill_.color);
    setAccessibleName(label_->text());
    update();
}

QString ChargeLimitPillBadge::text() const {
    return label_->text();
}

// `isHidden` reads the spinner's own flag, so the answer also holds before the badge's window is
// shown, when `isVisible` would be false.
bool ChargeLimitPillBadge::showsSpinner() const {
    return !spinner_->isHidden();
}

void ChargeLimitPillBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), StatusBadgeStyle::cornerRadius, StatusBadgeStyle::cornerRadius);
    painter.fillPath(plate, resolvedColor(pill_.color, appearanceOf(*this), ChargeLimitPill::fillOpacity));
}

void ChargeLimitPillBadge::changeEvent(QEvent* event) {
    // The plate colour is resolved for the current appearance at paint time, so a palette change
    // needs a repaint.
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
