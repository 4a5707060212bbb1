#pragma once

#include <QWidget>

namespace pelmox {

// The faint one-point rule between a card's metric rows, as wide as it is given, with two points
// of room above and below: white in the dark scheme, black in the light one, at opacity 0.06.
class MetricDivider final : public QWidget {
  public:
    explicit MetricDivider(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}  // namespace pelmox
