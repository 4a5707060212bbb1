/*
 * Wraps a set of detail rows in padding, with an optional dimmed footnote below. The footnote is
 * fixed at construction, while the rows can be replaced at any time through setRows.
 */
#include "Views/Popover/DetailRowsSection.h"

#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Popover/DetailRowsView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr double footnoteOpacity = 0.35;
constexpr int footnoteGap = 4;

}  // namespace

DetailRowsSection::DetailRowsSection(int verticalPadding, const QString& footnote, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    layout->setSpacing(0);
    rows_ = new DetailRowsView(this);
    layout->addWidget(rows_);
    // An empty footnote creates neither the label nor the gap above it.
    if (footnote.isEmpty()) return;
    // The layout's own spacing is 0, so this is the whole gap: the usual distance between rows
    // plus 4 points.
    layout->addSpacing(DetailRowsView::spacing + footnoteGap);
    footnote_ = new TokenLabel(SystemColors::primary(), this);
    footnote_->setObjectName(QStringLiteral("DetailRowsFootnote"));
    footnote_->setText(footnote);
    footnote_->setOpacity(footnoteOpacity);
    footnote_->setWordWrap(true);
    setScaledFont(*footnote_, {10});
    layout->addWidget(footnote_);
}

void DetailRowsSection::setRows(const std::vector<DetailRow>& rows) { rows_->setRows(rows); }

}  // namespace pelmox
