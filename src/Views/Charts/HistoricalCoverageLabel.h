#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "Models/History/HistoricalCoverageSummary.h"

namespace pelmox {

class TokenLabel;

// The caption under a history chart: "Coverage calculating…" until the caller has the coverage
// of the charted range, then "87% collected · <note> · sleep excluded" (HistoricalCoverageText),
// a little brighter. Size 10, following the text scale. Main thread only.
class HistoricalCoverageLabel final : public QWidget {
  public:
    explicit HistoricalCoverageLabel(QWidget* parent = nullptr);

    void setSummary(std::optional<HistoricalCoverageSummary> summary,
                    std::optional<std::string> qualityNote = std::nullopt);
    QString text() const;

  private:
    TokenLabel* label_ = nullptr;
};

}  // namespace pelmox
