/*
 * Shows one icon, label and value line of a card. The constructor picks one of two value widgets
 * from the content's wraps flag, and the pointer to the other kind stays null for the row's whole
 * life. Later changes go through setValue, which stores them in content_ and shows them; code that
 * touches the value widget first checks which pointer is set.
 */
#include "Views/Dashboard/MetricRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/LineLimitedLabel.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace RowLook = MetricRowStyle;

// Cuts a fraction toward zero: 6.5 would give 6.
int rowPoints(double value) { return static_cast<int>(value); }

QString rowText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

MetricRow::MetricRow(Content content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
    setObjectName(QStringLiteral("MetricRow"));
    setMinimumHeight(rowPoints(RowLook::minimumHeight));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rowPoints(RowLook::spacing));
    const bool wraps = content_.wraps;
    // Qt has no first-baseline alignment: one line sits centred, wrapped rows hang from the top.
    const Qt::Alignment alignment = wraps ? Qt::AlignTop : Qt::AlignVCenter;

    auto* iconColumn = new QWidget(this);
    iconColumn->setFixedWidth(rowPoints(RowLook::iconWidth));
    auto* iconLayout = new QVBoxLayout(iconColumn);
    iconLayout->setContentsMargins(0, wraps ? rowPoints(RowLook::wrappedIconTopPadding) : 0, 0, 0);
    icon_ = new SymbolView(content_.icon, RowLook::iconFont, RowLook::iconColor(content_.iconTint), 1, iconColumn);
    iconLayout->addWidget(icon_, 0, Qt::AlignHCenter | alignment);
    row->addWidget(iconColumn, 0, alignment);

    label_ = new TokenLabel(MetricColors::secondaryText(), this);
    label_->setObjectName(QStringLiteral("MetricRowLabel"));
    label_->setText(rowText(content_.label));
    label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setScaledFont(*label_, RowLook::labelFont);
    row->addWidget(label_, 0, alignment);
    row->addSpacing(rowPoints(RowLook::minimumGap));

    if (wraps) {
        wrappedValue_ = new LineLimitedLabel(MetricColors::primaryText(), RowLook::wrappedValueLines, this);
        wrappedValue_->setAlignment(Qt::AlignRight);
        setScaledFont(*wrappedValue_, RowLook::valueFont(content_.mono));
        row->addWidget(wrappedValue_, 1, alignment);
    } else {
        value_ = new TokenLabel(MetricColors::primaryText(), this);
        value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value_->setElided(true);
        // Ignored lets the value shrink below the width of its text, so a long value is elided
        // instead of forcing the row wider.
        value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setScaledFont(*value_, RowLook::valueFont(content_.mono));
        row->addWidget(value_, 1, alignment);
    }
    // Only valid once one of the two value widgets exists, since valueWidget() dereferences
    // whichever is set.
    valueWidget().setObjectName(QStringLiteral("MetricRowValue"));
    showValue();
}

// Replaces all three fields: a call that passes only a value also sets the status to neutral and
// drops an earlier value colour.
void MetricRow::setValue(std::string value, MetricStatus status, std::optional<Color> valueColor) {
    content_.value = std::move(value);
    content_.status = status;
    content_.valueColor = std::move(valueColor);
    showValue();
}

// The accessible description gets the full text, even where the drawn value is elided.
void MetricRow::showValue() {
    const QString text = rowText(content_.value);
    const Color color = valueColor();
    if (value_) {
        value_->setText(text);
        value_->setColor(color);
    } else {
        wrappedValue_->setText(text);
        wrappedValue_->setColor(color);
    }
    setAccessibleName(rowText(content_.label));
    setAccessibleDescription(text);
}

// Worked out from the widget's present width, so it is meaningful only after layout and can change
// with a resize. Wrapped lines are joined with newlines.
QString MetricRow::shownValue() const {
    if (wrappedValue_) return wrappedValue_->lines(wrappedValue_->width()).join(QLatin1Char('\n'));
    return value_->fontMetrics().elidedText(value_->text(), Qt::ElideRight, value_->contentsRect().width());
}

Color MetricRow::valueColor() const { return RowLook::valueColor(content_.status, content_.valueColor); }

QWidget& MetricRow::valueWidget() const {
    if (wrappedValue_) return *wrappedValue_;
    return *value_;
}

}  // namespace pelmox
