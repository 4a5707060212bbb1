#pragma once

#include "Platform/Logging/Logger.h"

namespace pelmox {

class NotificationCenter;

// Whether the application is in front, and the two notifications that say when that changes
// (ApplicationNotification::didBecomeActive and willResignActive), which the helper manager
// and the conflict detector follow. The application counts as active while one of its windows
// has the focus (Qt's application state), while the popover is shown, and after a reopen (a
// second copy asked this one to the front) until the focus next moves away. Main thread only;
// `center` must outlive it.
class ApplicationActivity {
public:
    explicit ApplicationActivity(NotificationCenter& center) : center_(center) {}

    void setWindowFocused(bool focused);
    void setPopoverShown(bool shown);
    void reopened();

    bool isActive() const { return focused_ || popoverShown_ || reopened_; }

private:
    void publish(bool wasActive);

    NotificationCenter& center_;
    Logger log_{"com.pelmox.app", "Activation"};
    bool focused_ = false;
    bool popoverShown_ = false;
    bool reopened_ = false;
};

}  // namespace pelmox
