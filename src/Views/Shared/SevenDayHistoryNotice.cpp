/*
 * Builds the notice once, in its constructor: texts, fonts, colours and paddings come from
 * constants of the model, and only the minimum height varies per instance. Both child widgets are
 * owned by the notice and placed by one vertical layout, so no paint or resize code is needed
 * here.
 */
#include "Views/Shared/SevenDayHistoryNotice.h"

#include <cmath>

#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using Model = SevenDayHistoryNoticeModel;

int roundedPoints(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

SevenDayHistoryNotice::SevenDayHistoryNotice(double minHeight, QWidget* parent)
    : QWidget(parent), model_(minHeight) {
    setObjectName(QStringLiteral("SevenDayHistoryNotice"));
    symbol_ = new SymbolView(std::string(Model::symbol), Model::symbolFont, Model::foreground(),
                             Model::symbolOpacity, this);
    label_ = new TokenLabel(Model::foreground(), this);
    // The length is passed along because a view over text need not end in a null character.
    label_->setText(QString::fromUtf8(Model::text.data(), static_cast<int>(Model::text.size())));
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_->setOpacity(Model::textOpacity);
    setScaledFont(*label_, Model::textFont);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(roundedPoints(Model::horizontalPadding), 0,
                               roundedPoints(Model::horizontalPadding), 0);
    layout->setSpacing(roundedPoints(Model::spacing));
    // This stretch and its equal after the label share any spare height, which keeps the pair
    // vertically centred.
    layout->addStretch(1);
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    // No alignment here, so the label gets the full width between the paddings and wraps against
    // it.
    layout->addWidget(label_);
    layout->addStretch(1);
    // The layout's height for the width at hand is never below this (see QWidgetItem), so the
    // notice keeps its place and still grows with a wrapped sentence.
    setMinimumHeight(roundedPoints(model_.minHeight()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

}  // namespace pelmox
