#pragma once

#include <memory>

#include "App/ApplicationCommands.h"

class QApplication;

namespace pelmox {

class NotificationCenter;

// The Pelmox program's application object: the QApplication with its settings for a menu-bar
// program (no quitting when the popover, its last window, closes) and the application's
// commands. Create it first and destroy it last: every widget lives inside its lifetime.
class PelmoxApp {
  public:
    // Headless when the environment names no display and no platform: the offscreen platform,
    // where every object of the user interface exists but nothing shows. Call before the
    // QApplication exists; true when it chose offscreen.
    static bool chooseHeadlessPlatformIfNoDisplay();
    // On X11, window images go through the display's socket rather than shared memory, unless
    // the environment says otherwise (QT_XCB_NO_MITSHM). Call before the QApplication exists.
    static void sendFramesThroughTheDisplaySocket();

    // `argc` must outlive the application (Qt keeps a reference).
    PelmoxApp(int& argc, char** argv, NotificationCenter& notifications);
    ~PelmoxApp();
    PelmoxApp(const PelmoxApp&) = delete;
    PelmoxApp& operator=(const PelmoxApp&) = delete;

    // False on the offscreen and minimal platforms.
    bool hasDisplay() const;
    ApplicationCommands& commands() { return *commands_; }

    // Runs the event loop until QCoreApplication::quit(), the one way out (the "Quit Pelmox"
    // item and the termination signals use it); returns its exit code.
    int exec();

  private:
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<ApplicationCommands> commands_;
};

}  // namespace pelmox
