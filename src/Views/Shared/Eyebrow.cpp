/*
 * Lays out one upper-cased label with padding in a fixed-size widget and attaches a
 * ContainerBorder over it.
 */
#include "Views/Shared/Eyebrow.h"

#include <QHBoxLayout>

#include "ViewModels/Dashboard/MetricStyle.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/ContainerBorder.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

Eyebrow::Eyebrow(const std::string& text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Eyebrow"));
    // Fixed in both directions, the widget keeps its frame tight around the text when the
    // surrounding layout has room to spare.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    const int sides = static_cast<int>(EyebrowStyle::paddingSides);
    const int vertical = static_cast<int>(EyebrowStyle::paddingVertical);
    layout->setContentsMargins(sides, vertical, sides, vertical);
    label_ = new TokenLabel(MetricColors::tertiaryText(), this);
    label_->setText(QString::fromStdString(text).toUpper());
    setScaledFont(*label_, EyebrowStyle::font);
    layout->addWidget(label_);
    // Takes the text as given, since some screen readers spell out words written in capitals.
    setAccessibleName(QString::fromStdString(text));
    ContainerBorder::attach(*this, EyebrowStyle::borderCornerRadius,
                            withOpacity(MetricColors::tertiaryText(), EyebrowStyle::borderOpacity),
                            EyebrowStyle::borderWidth);
}

}  // namespace pelmox
