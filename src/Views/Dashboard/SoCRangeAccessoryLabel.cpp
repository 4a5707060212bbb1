/*
 * Lays a fixed title and a range text side by side in one row and gives the pair a single
 * accessible name.
 */
#include "Views/Dashboard/SoCRangeAccessoryLabel.h"

#include <QHBoxLayout>

#include "ViewModels/Dashboard/MetricStyle.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr FontSpec titleFont{12};
constexpr FontSpec rangeFont{12, FontWeight::medium, FontDesign::standard, true};

}  // namespace

SoCRangeAccessoryLabel::SoCRangeAccessoryLabel(const std::string& rangeText, std::optional<Color> valueTint,
                                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SoCRangeAccessoryLabel"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    title_ = new TokenLabel(MetricColors::secondaryText(), this);
    title_->setText(QStringLiteral("State of Charge"));
    setScaledFont(*title_, titleFont);
    // Without a tint the range takes the primary text colour, while the title stays secondary.
    range_ = new TokenLabel(valueTint.value_or(MetricColors::primaryText()), this);
    range_->setObjectName(QStringLiteral("DashboardCardAccessory"));
    range_->setText(QString::fromStdString(rangeText));
    setScaledFont(*range_, rangeFont);
    line->addWidget(title_, 0, Qt::AlignVCenter);
    line->addWidget(range_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // One element for assistive technologies.
    title_->setAccessibleName(QString());
    // Read back from the label so that the spoken text matches the shown one: "20% — 80%" gives
    // "State of Charge 20% — 80%". It is composed once, so text set later through range() does not
    // reach it.
    setAccessibleName(QStringLiteral("State of Charge ") + range_->text());
}

}  // namespace pelmox
