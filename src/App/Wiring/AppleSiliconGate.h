#pragma once

#include <functional>

#include "Platform/Desktop/Alerts.h"

namespace pelmox {

class SystemInfo;
class UrlOpener;

// The first thing launch does: the program runs only on a Mac with Apple silicon. Elsewhere it
// explains why in an alert, offers the product's system requirements and quits whichever
// button is chosen. Main thread only.
class AppleSiliconGate {
public:
    static constexpr char systemRequirementsURL[] = "https://pelmox.app/#system-requirements";
    static constexpr std::size_t learnMoreButton = 1;

    // "hw.optional.arm64" reads back as 1.
    static bool isAppleSilicon(const SystemInfo& system);

    static Alert refusal();

    // Shows the refusal; "Learn More" opens the requirements page; then `terminate` runs.
    static void refuse(Alerts& alerts, UrlOpener& urls, std::function<void()> terminate);
};

}  // namespace pelmox
