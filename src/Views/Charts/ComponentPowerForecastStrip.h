#pragma once

#include <vector>

#include <QWidget>

#include "ViewModels/Charts/ComponentPower/ComponentPowerForecast.h"

class QVBoxLayout;

namespace pelmox {

// The lines under the component power plot: per component its label, the forecast's headline
// and the change badge at the right end. Each line reads as one element to assistive
// technologies. Main thread only.
class ComponentPowerForecastStrip final : public QWidget {
  public:
    explicit ComponentPowerForecastStrip(QWidget* parent = nullptr);

    // Rebuilt only when the rows changed.
    void setRows(std::vector<ComponentPowerForecast::Row> rows);
    const std::vector<ComponentPowerForecast::Row>& rows() const { return rows_; }

  private:
    QVBoxLayout* column_ = nullptr;
    std::vector<ComponentPowerForecast::Row> rows_;
};

}  // namespace pelmox
