#pragma once

#include <functional>

#include <QMainWindow>

#include "Views/Dashboard/DashboardEnvironment.h"

namespace pelmox {

class DashboardToolbar;
class DashboardContentView;

// The dashboard's window: the toolbar above the content, always in the dark appearance on the
// dashboard's own background. Closing hides it (the window is kept); Ctrl+, opens the settings
// sheet as the toolbar's button does. The owner learns of hiding, moving and resizing through
// the callbacks. Main thread only.
class DashboardWindow final : public QMainWindow {
  public:
    explicit DashboardWindow(DashboardEnvironment environment, QWidget* parent = nullptr);

    DashboardContentView& content() const { return *content_; }
    DashboardToolbar& toolbar() const { return *toolbar_; }

    // After the window was hidden by a close or a hide() (not by a minimise).
    std::function<void()> onHidden;
    // After the user or the system moved or resized it.
    std::function<void()> onFrameChanged;

  protected:
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    DashboardContentView* content_ = nullptr;
    DashboardToolbar* toolbar_ = nullptr;
};

}  // namespace pelmox
