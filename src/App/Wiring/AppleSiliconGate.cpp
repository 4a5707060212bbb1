/*
 * Decides from one sysctl value whether launch may go on, and otherwise shows an alert whose every
 * button ends in `terminate`.
 */
#include "App/Wiring/AppleSiliconGate.h"

#include "Platform/Desktop/UrlOpener.h"
#include "Platform/Hardware/SystemInfo.h"

namespace pelmox {

bool AppleSiliconGate::isAppleSilicon(const SystemInfo& system) {
    // Any value other than 1 counts as not Apple silicon.
    return system.sysctlInt32("hw.optional.arm64") == 1;
}

Alert AppleSiliconGate::refusal() {
    Alert alert;
    alert.style = Alert::Style::critical;
    alert.message = "Pelmox requires an Apple Silicon Mac";
    alert.informativeText =
        "Pelmox 2.0 dropped support for Intel Macs. The features Pelmox relies on (per-component IOReport "
        "energy channels, Battery Control, Charge Limit) are Apple Silicon exclusive.";
    // Order matters: index 0 is the cancel button, and index 1 must stay equal to learnMoreButton.
    alert.buttons = {"Quit", "Learn More"};
    alert.cancelButton = 0;
    return alert;
}

void AppleSiliconGate::refuse(Alerts& alerts, UrlOpener& urls, std::function<void()> terminate) {
    // `urls` is held by reference, so it must live until a button is chosen.
    alerts.show(refusal(), [&urls, terminate = std::move(terminate)](std::size_t button) {
        if (button == learnMoreButton) urls.open(systemRequirementsURL);
        terminate();
    });
}

}  // namespace pelmox
