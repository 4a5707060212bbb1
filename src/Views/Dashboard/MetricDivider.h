#pragma once

#include <QWidget>

namespace pelmox {

// The full-width line of 1 point between the metric rows of a dashboard card: white in the dark
// scheme, black in the light one, at opacity 0.06.
class MetricDivider final : public QWidget {
  public:
    explicit MetricDivider(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelmox
