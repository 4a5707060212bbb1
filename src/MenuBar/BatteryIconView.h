#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QColor>
#include <QImage>
#include <QWidget>

#include "ViewModels/MenuBar/BatteryIconPresenter.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

class LiveSettings;
class UserDefaults;

// The menu-bar icon: the wattage with the product mark by default, or in developer mode one of
// the other styles of the settings (automatic glyph, plain wattage, compact number, battery
// gauge, power-in gauge, percentage). BatteryIconPresenter decides every text, colour and shape;
// this widget supplies the font measures and the tinted mark and paints. Assigning a display
// state redraws and re-measures only when what is drawn changes. The status item paints it into
// the tray's pixmap with renderPixmap(); the gallery shows it as a widget.
//
// Settings and developer mode are read when a display state is assigned and when painting.
// Main thread only; `settings` and `defaults` must outlive the view.
class BatteryIconView final : public QWidget {
  public:
    BatteryIconView(LiveSettings& settings, const UserDefaults& defaults,
                    QWidget* parent = nullptr);

    // Runs the redraw rule: a new signature invalidates the size and the picture, and calls
    // `onRedraw`; an equal one does nothing. The state is kept only when the picture or the
    // spoken value changes.
    void setDisplayState(const DisplayState& state);
    // The last state that changed the picture or the spoken value.
    const DisplayState& displayState() const { return displayState_; }

    // Called whenever what is drawn changes: an assignment with a new signature, or a new light
    // or dark appearance (the status item draws the tray's picture again).
    std::function<void()> onRedraw;

    const std::optional<IconRenderSignature>& lastRenderSignature() const {
        return lastRenderSignature_;
    }
    std::string accessibilityValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The icon at its intrinsic size, drawn with `devicePixelRatio` pixels per point on a
    // transparent background in the widget's appearance.
    QPixmap renderPixmap(double devicePixelRatio) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    BatteryIconPresenter presenter() const;
    void paintIcon(QPainter& painter, QSizeF bounds) const;
    // The mark tinted with the current text colour at `height`, from the cache when it fits.
    const QImage& pelmoxMark(double height) const;
    std::optional<CanvasSize> markSize() const;

    LiveSettings& settings_;
    const UserDefaults& defaults_;
    DisplayState displayState_;
    std::optional<IconRenderSignature> lastRenderSignature_;
    std::string accessibilityValue_;  // empty until the first state

    struct MarkCache {
        double height = 0;
        QColor color;
        QImage image;
    };
    mutable std::optional<MarkCache> markCache_;
    mutable std::optional<QImage> asset_;  // loaded on first use
};

}  // namespace pelmox
