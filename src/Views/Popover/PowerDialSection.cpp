/*
 * Shows a half dial of the battery's watts above a centred line of status, thermal badge and time.
 * display() turns the state and reading into a PowerDialPresenter::Content, and setContent()
 * copies that into the child widgets, so the decisions about texts and colours stay in the
 * presenter. The constructor goes through setContent() as well, with the content of the loading
 * state, so the widgets are consistent before the first display().
 */
#include "Views/Popover/PowerDialSection.h"

#include <cmath>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/RadialGaugeView.h"
#include "Views/Shared/StatusBadge.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using DialPresenter = PowerDialPresenter;

constexpr int stackSpacing = 2;
constexpr int lineSpacing = 5;
constexpr int dialHorizontalPadding = 16;
constexpr double statusOpacity = 0.7;
constexpr double timeOpacity = 0.55;

// Makes one text of the status line. The label starts without text, which setContent() supplies;
// the name serves to find it among the children.
TokenLabel* lineLabel(QWidget* parent, const char* name, const FontSpec& font, double opacity,
                      std::string_view tip) {
    auto* label = new TokenLabel(SystemColors::primary(), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setOpacity(opacity);
    setScaledFont(*label, font);
    infoTip(*label, qtext(tip));
    return label;
}

}  // namespace

// The content is derived before the body runs because the gauge is constructed from it. The
// multiplier is 1 here; the widget's own is read in display().
PowerDialSection::PowerDialSection(QWidget* parent)
    : QWidget(parent), content_(DialPresenter::content(DisplayState::loading(), std::nullopt,
                                                   ColorBlindMode::off, 1)) {
    setObjectName(QStringLiteral("PowerDialSection"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(dialHorizontalPadding, 0, dialHorizontalPadding, 0);
    stack->setSpacing(stackSpacing);

    gauge_ = new RadialGaugeView(content_.gaugeWattage, content_.gaugeColor,
                                 content_.colorBlindMode, content_.adapterWatts, true, this);
    gauge_->setObjectName(QStringLiteral("PowerDialGauge"));
    // The width follows the popover while the height stays what setContent() fixes.
    gauge_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    infoTip(*gauge_, qtext(DialPresenter::gaugeTip));
    stack->addWidget(gauge_);

    auto* line = new QWidget(this);
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(lineSpacing);
    status_ = lineLabel(line, "PowerDialStatus", {13}, statusOpacity, DialPresenter::statusTip);
    // The empty text and the gauge colour are only starting values: setContent() at the end of the
    // constructor either fills the badge or hides it.
    thermal_ = new StatusBadge(QString(), {content_.gaugeColor, std::nullopt},
                               {10, FontWeight::semibold}, line);
    thermal_->setObjectName(QStringLiteral("PowerDialThermalBadge"));
    infoTip(*thermal_, qtext(DialPresenter::thermalTip));
    time_ = lineLabel(line, "PowerDialTime", {11, FontWeight::medium}, timeOpacity, DialPresenter::timeTip);
    // Equal stretches on both sides centre the line. Hidden widgets take no room in a Qt layout,
    // so it stays centred without the badge or the time.
    lineLayout->addStretch(1);
    lineLayout->addWidget(status_, 0, Qt::AlignVCenter);
    lineLayout->addWidget(thermal_, 0, Qt::AlignVCenter);
    lineLayout->addWidget(time_, 0, Qt::AlignVCenter);
    lineLayout->addStretch(1);
    stack->addWidget(line);
    setContent(content_);
}

// Reads the text multiplier anew at each call, so a changed text size reaches the dial's height
// with the next display().
void PowerDialSection::display(const DisplayState& state, const std::optional<PowerState>& reading,
                          ColorBlindMode colorBlindMode) {
    setContent(DialPresenter::content(state, reading, colorBlindMode, canvasTextMultiplierOf(*this)));
}

// Applies every field of the content, including the absent ones, so nothing visible is left over
// from the content before.
void PowerDialSection::setContent(const PowerDialPresenter::Content& content) {
    content_ = content;
    gauge_->setWattage(content.gaugeWattage);
    gauge_->setColor(content.gaugeColor);
    gauge_->setColorBlindMode(content.colorBlindMode);
    gauge_->setAdapterWatts(content.adapterWatts);
    // Widget heights are whole numbers, so the height is rounded to the nearest, halves upwards:
    // 112.5 becomes 113.
    gauge_->setFixedHeight(static_cast<int>(std::lround(content.gaugeHeight)));
    status_->setText(qtext(content.phaseLabel));
    // Without a badge the old text and fill remain on the hidden widget; they are replaced before
    // it is shown again.
    thermal_->setVisible(content.thermalBadge.has_value());
    if (content.thermalBadge) {
        thermal_->setText(qtext(content.thermalBadge->text));
        thermal_->setBadgeStyle({content.thermalBadge->fill, std::nullopt});
    }
    time_->setVisible(content.timeText.has_value());
    // Unlike the badge, the time label is also cleared when it is hidden.
    time_->setText(content.timeText ? qtext(*content.timeText) : QString());
}

}  // namespace pelmox
