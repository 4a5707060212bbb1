#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace pelmox {

// Holds one fixed-width child at a window's trailing edge and moves it in and out: its own
// width goes between 0 and the child's width while the child keeps its width, so the child's
// leading edge comes in first and the neighbours make room as it moves. An ease in and out of
// `seconds` for the whole way; at once with reduce motion (HostEnvironment.h). The animation
// runs only while the child moves. Main thread only.
class TrailingSlide final : public QWidget {
  public:
    TrailingSlide(QWidget* child, double seconds, QWidget* parent = nullptr);

    QWidget& child() const { return *child_; }
    // Moves the child in from where it is now.
    void slideIn();
    // Moves the child out from where it is now, then calls `gone` (which may
    // deleteLater this, not delete it).
    void slideOut(std::function<void()> gone);
    // How much of the child shows: 0 out, 1 in.
    double shown() const { return shown_; }
    // The move while it runs (tests drive it by hand).
    QVariantAnimation* animation() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void moveTo(double target);
    void setShown(double shown);

    QWidget* child_;
    double seconds_;
    double shown_ = 0;
    std::function<void()> gone_;
    QPointer<QVariantAnimation> animation_;
};

}  // namespace pelmox
