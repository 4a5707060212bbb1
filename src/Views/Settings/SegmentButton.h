#pragma once

#include <QAbstractButton>

namespace pelmox {

// One segment of a row of choices, checkable: the chosen segment is filled with the accent
// colour and lettered white, the others stand plain on a faint track. Keyboard focus shows as the
// focus ring, apart from the choice, so the two are never mistaken for each other.
class SegmentButton final : public QAbstractButton {
  public:
    // Where the segment sits in its row: its outer corners are rounded.
    enum class Place { first, middle, last };

    SegmentButton(const QString& title, Place place, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Place place_;
};

}  // namespace pelmox
