#pragma once

#include "Platform/Desktop/Alerts.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// Alerts as application-modal message boxes opened without a nested event loop. Without a
// display nobody can answer: the alert is logged and answered with its cancel button in the
// next turn of the event loop. Main thread only; needs the QApplication.
class QtAlerts final : public Alerts {
public:
    explicit QtAlerts(bool hasDisplay) : hasDisplay_(hasDisplay) {}

    void show(Alert alert, Completion completion) override;

private:
    bool hasDisplay_;
    Logger log_{"com.pelmox.app", "Alerts"};
};

}  // namespace pelmox
