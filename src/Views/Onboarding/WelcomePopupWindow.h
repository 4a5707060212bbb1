#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QFont>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include "App/Lifecycle/WelcomePopupScheduler.h"

class QScreen;

namespace pelmox {

class SwitchToggle;

// The welcome popup's content: the application's icon, "Welcome to Pelmox" in the serif face
// and "We hope you enjoy.", and, with an opt-in, the "Install updates automatically" switch.
// Always in the dark appearance, at the fixed size size(showingOptIn).
class WelcomePopupView final : public QWidget {
  public:
    using UpdateOptIn = WelcomePopupScheduler::UpdateOptIn;

    explicit WelcomePopupView(std::optional<UpdateOptIn> updateOptIn, QWidget* parent = nullptr);

    // The title's face: "Fraunces" where installed, else the serif design of the system font.
    static bool frauncesAvailable();
    static QFont titleMeasureFont();
    // `text`'s width in `font`, letter spacing `kerning` points, rounded up to a whole point.
    static int textWidth(const QString& text, const QFont& font, double kerning);
    // 66 points high without the opt-in, 108 with it; as wide as the greeting or the opt-in row
    // needs, with 20 points each side.
    static QSize size(bool showingOptIn);

    SwitchToggle* optInSwitch() const { return switch_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<UpdateOptIn> updateOptIn_;
    SwitchToggle* switch_ = nullptr;
};

// Shows the popup without taking focus, 16 points from the right edge and 16 points below the
// top of the screen's available area, fading in over 0.35 s (at once with reduced motion). Only
// its close button removes it: it then hides and runs onDismiss once. Main thread only.
class WelcomePopupController {
  public:
    WelcomePopupController();
    ~WelcomePopupController();

    void show(std::optional<WelcomePopupView::UpdateOptIn> updateOptIn);
    // The close button: hides the popup and runs onDismiss, once.
    void dismiss();

    QWidget* window() const { return window_.get(); }
    std::function<void()> onDismiss;

    // The top-left corner of a `size` window in `available` (the screen's area outside panels).
    static QPoint positionNearMenuBar(const QRect& available, QSize size);

  private:
    std::unique_ptr<QWidget> window_;
};

}  // namespace pelmox
