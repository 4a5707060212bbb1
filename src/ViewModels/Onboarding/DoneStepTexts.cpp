/*
 * Builds the closing page's wording in one pass: the heading and symbol are picked first, then the
 * tips are added in display order. The result is a plain value with no link to the helper, so a
 * caller has to build it again when the mode or the connection changes.
 */
#include "ViewModels/Onboarding/DoneStepTexts.h"

namespace pelmox {

DoneStepTexts DoneStepTexts::make(OnboardingMode mode, bool helperEnabled) {
    DoneStepTexts texts;
    const bool batteryOnly = mode == OnboardingMode::batteryControlOnly;
    // helperEnabled matters only in battery-control-only mode; after the full set-up both of its
    // values give the same page.
    if (!batteryOnly) {
        texts.title = "You're all set";
        texts.subtitle = "Pelmox is running in your menu bar. Click the bolt icon up top any time — that's your home "
                         "base — or open the dashboard for the full view.";
        texts.symbol = "checkmark.circle.fill";
    } else if (helperEnabled) {
        texts.title = "Battery Control is on";
        texts.subtitle = "Charge limit, force-discharge, and smart top-offs now run through Pelmox. Find them in the "
                         "Charge Limit card in the menu bar or dashboard.";
        texts.symbol = "checkmark.circle.fill";
    } else {
        texts.title = "You're all set";
        texts.subtitle = "No problem — you can set up Battery Control any time from the Charge Limit card. Pelmox "
                         "keeps running in your menu bar.";
        // The outline symbol, unlike the filled one in the other two cases, goes with battery
        // control not being on.
        texts.symbol = "checkmark.circle";
    }
    // The first two tips are common to both modes and the third depends on the mode, so there are
    // three in each case. The braces fill Tip by position: symbol, title, text.
    texts.tips.push_back({"menubar.rectangle", "Menu bar",
                          "Click the wattage indicator at the top of your screen for a quick glance — battery, "
                          "charger, and current power flow."});
    texts.tips.push_back({"macwindow", "Dashboard",
                          "The full window with charts, history, and battery control. Open it from the menu bar "
                          "popover or the dock icon."});
    if (!batteryOnly) {
        texts.tips.push_back({"gear", "Settings",
                              "Customize menu bar style, set up custom alerts, manage rules, and revisit Battery "
                              "Control any time."});
    } else {
        texts.tips.push_back({"slider.horizontal.3", "Battery Control",
                              helperEnabled ? "Charge limit, force-discharge, and smart top-offs are ready in the "
                                              "Charge Limit card."
                                            : "You can turn on Battery Control any time from the Charge Limit card."});
    }
    return texts;
}

}  // namespace pelmox
