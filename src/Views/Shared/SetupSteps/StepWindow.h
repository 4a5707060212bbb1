#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace pelmox {

class StepProgressStrip;

// The floating window of a set-up flow (onboarding, the MCP wizard): a top-to-bottom grey
// gradient, the progress strip (which can be hidden) and one step's view below it. showStep
// replaces the step's view with a fresh one, which fades in over 0.22 s (at once with reduced
// motion). The close button calls onCloseRequested and hides the window; it is never
// destroyed by closing. Titled, closable, no minimise or resize, kept above other windows.
class StepWindow final : public QWidget {
  public:
    explicit StepWindow(const QString& title, QWidget* parent = nullptr);

    StepProgressStrip& progress() const { return *progress_; }
    void setProgressShown(bool shown);

    // Takes ownership of `step` and shows it in place of the current step's view.
    void showStep(QWidget* step);
    QWidget* currentStep() const { return step_; }

    // The visible area of the primary screen inset 60 pt on every side (1100 × 800 pt without a
    // screen), never below the minimum size, centred.
    void placeOnScreen();

    // Activates and raises the window.
    void bringToFront();

    // The person pressed the close button; the window hides itself afterwards. A close on the
    // application's way out hides it without this call.
    std::function<void()> onCloseRequested;

    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 640;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    StepProgressStrip* progress_ = nullptr;
    QWidget* progressHolder_ = nullptr;
    QVBoxLayout* stepHolder_ = nullptr;
    QPointer<QWidget> step_;
};

}  // namespace pelmox
