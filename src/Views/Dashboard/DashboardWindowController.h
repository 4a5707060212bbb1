#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "App/Wiring/WindowControllers.h"
#include "Platform/Logging/Logger.h"
#include "ViewModels/Drawing/Canvas.h"
#include "Views/Dashboard/DashboardEnvironment.h"

class QScreen;
class QTimer;

namespace pelmox {

class DashboardWindow;
class KeyboardScrollHandler;
class UserDefaults;

// Owns the one dashboard window. The window is built on the first showWindow(), sized to the
// main screen (80 % of its width, at most 1500 points, its whole height; at least 1280 × 600),
// placed at the frame kept in the user defaults when that frame still lies on a screen and
// otherwise across the main screen's full height; afterwards it is only shown, raised and
// activated. Closing hides it; the window, its frame and its keyboard scrolling stay. The frame
// is kept whenever the window is hidden and shortly after each move or resize. When the screens
// change and the window lies on none, it is centred on the main screen and its frame kept.
//
// "On screen" is the window's exposure: built, visible, not minimised and exposed. Every change
// of it is reported through onOcclusionChanged, showing and closing through
// onVisibilityChanged. Main thread only; the objects of `Inputs` outlive it.
class DashboardWindowController final : public QObject, public DashboardWindowControl {
  public:
    static constexpr int frameSaveDelay_ms = 500;

    // What the window's content reads, and where its frame is kept.
    struct Inputs {
        PowerViewModel& viewModel;
        LiveSettings& settings;
        NotificationCenter& notifications;
        TooltipState& tooltips;
        DevMode& devMode;
        UserDefaults& defaults;
    };

    DashboardWindowController(Inputs inputs, DashboardServices services);
    ~DashboardWindowController() override;

    void showWindow() override;
    bool isWindowVisible() const override;
    bool isWindowOnScreen() const override;

    // The window once built.
    DashboardWindow* window() const { return window_.get(); }
    const KeyboardScrollHandler* keyboardScrollHandler() const { return keyboardScroll_.get(); }

    // Puts a window that lies on no screen back on the main one (the screens changed).
    void screensChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void placeOnFirstShow(QScreen* screen);
    void fitDecoratedFrame();
    void saveFrame();
    bool uninstalled() const;
    void windowHidden();
    void checkExposure();
    void followScreens();
    void watchScreen(QScreen* screen);

    DashboardServices services_;
    DashboardEnvironment environment_;
    UserDefaults& defaults_;
    std::unique_ptr<DashboardWindow> window_;
    std::unique_ptr<KeyboardScrollHandler> keyboardScroll_;
    QTimer* frameSave_ = nullptr;
    bool lastOnScreen_ = false;
    // The visible frame a window placed across a screen's full height must fit once the window
    // manager has added its title bar; cleared after that first fit.
    std::optional<CanvasRect> fitInto_;
    Logger log_{"com.pelmox.app", "Dashboard"};
};

}  // namespace pelmox
