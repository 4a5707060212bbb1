/*
 * Keeps the words, opacity and accessible strings of one wrapped text label in step with an
 * optional summary. The constructor builds the label and then calls setSummary without a summary,
 * so the widget starts in the calculating state. Each later call replaces all of them together,
 * and an empty summary brings that state back.
 */
#include "Views/Charts/HistoricalCoverageLabel.h"

#include <QVBoxLayout>

#include "ViewModels/Charts/HistoricalCoverageText.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

HistoricalCoverageLabel::HistoricalCoverageLabel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("historicalCoverage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = new TokenLabel(SystemColors::primary(), this);
    label_->setObjectName(QStringLiteral("coverageText"));
    setScaledFont(*label_, FontSpec{10});
    // A long note wraps rather than widening the chart's column (the popover's is 348 points).
    label_->setWordWrap(true);
    layout->addWidget(label_);
    setSummary(std::nullopt);
}

void HistoricalCoverageLabel::setSummary(std::optional<HistoricalCoverageSummary> summary,
                                         std::optional<std::string> qualityNote) {
    // A quality note passed without a summary is ignored. The accessible description is cleared
    // here, or a screen reader would go on reading the figures of the summary shown before.
    if (!summary) {
        const QString calculating = qtext(HistoricalCoverageText::calculating);
        label_->setText(calculating);
        label_->setOpacity(HistoricalCoverageText::calculatingOpacity);
        setAccessibleName(calculating);
        setAccessibleDescription({});
        return;
    }
    const auto content = HistoricalCoverageText::textContent(*summary, qualityNote);
    label_->setText(qtext(content.visible));
    label_->setOpacity(HistoricalCoverageText::computedOpacity);
    setAccessibleName(qtext(HistoricalCoverageText::accessibilityLabel));
    setAccessibleDescription(qtext(content.accessibilityValue));
}

QString HistoricalCoverageLabel::text() const { return label_->text(); }

}  // namespace pelmox
