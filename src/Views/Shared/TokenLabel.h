#pragma once

#include <QLabel>

#include "Platform/Values/Color.h"

namespace pelmox {

// A plain-text label whose text colour is a token, resolved against the label's appearance each
// time it paints. Never interprets its text as rich text, so outside text shows as it is.
class TokenLabel final : public QLabel {
  public:
    explicit TokenLabel(Color color, QWidget* parent = nullptr);

    void setColor(Color color);
    const Color& color() const { return color_; }

    // Multiplies the colour's own alpha; 1 unless set.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

    // A single line that may be given less than its width and then ends in "…", or has it
    // where `mode` puts it (none unless set: the label keeps its full width).
    void setElided(bool elided, Qt::TextElideMode mode = Qt::ElideRight);

    // A single line that, given less than its width, first shrinks down to `minimumScale` × its
    // size and then ends in "…" (shrinkThenElide); 1 turns the shrinking off again.
    void setMinimumScaleFactor(double minimumScale);

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Color color_;
    double opacity_ = 1;
    bool elided_ = false;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
    double minimumScale_ = 1;
};

}  // namespace pelmox
