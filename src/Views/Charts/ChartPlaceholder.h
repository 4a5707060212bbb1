#pragma once

class QWidget;

namespace pelmox {

class TokenLabel;

// "Collecting data…" centred in 12 pt at primary 0.6: what a history chart shows in place of
// its plot before it has two samples. The caller sets its minimum height.
TokenLabel* makeChartPlaceholder(QWidget* parent);

}  // namespace pelmox
