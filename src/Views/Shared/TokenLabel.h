#pragma once

#include <array>
#include <optional>

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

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
    // A wrapping label's height for a width, laid out once for its text, font and margins: a
    // box layout asks again at every pass and does not keep the answer.
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct HeightKey {
        int width = -1;
        QString text;
        QFont font;
        QMargins margins;
        int frame = 0;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool operator==(const HeightKey&) const = default;
    };
    struct KnownHeight {
        HeightKey key;
        int height = 0;
    };

    Color color_;
    double opacity_ = 1;
    bool elided_ = false;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
    double minimumScale_ = 1;
    // The last heights asked for: a layout asks for one or two widths a pass.
    mutable std::array<std::optional<KnownHeight>, 2> knownHeights_;
    mutable std::size_t nextKnownHeight_ = 0;
};

}  // namespace pelmox
