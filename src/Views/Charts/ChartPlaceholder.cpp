/*
 * Creates a ready-styled label under the widget passed in as its parent; text, opacity and font
 * are set here, so callers only place and size it.
 */
#include "Views/Charts/ChartPlaceholder.h"

#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

TokenLabel* makeChartPlaceholder(QWidget* parent) {
    auto* label = new TokenLabel(SystemColors::label(), parent);
    label->setObjectName("placeholder");
    label->setAlignment(Qt::AlignCenter);
    label->setOpacity(0.6);
    setScaledFont(*label, FontSpec{12});
    label->setText(QStringLiteral("Collecting data\u2026"));
    return label;
}

}  // namespace pelmox
