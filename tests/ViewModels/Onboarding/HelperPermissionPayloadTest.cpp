// The helper permission sheet's situations: identity, equality and the texts they fill in.

#include <gtest/gtest.h>

#include "ViewModels/Onboarding/HelperPermissionPayload.h"

namespace pelmox {
namespace {

using Payload = HelperPermissionPayload;

// An id is the situation's name, followed by a colon and its value where it has one, as in
// "macosNativeSliderActive:80". Two payloads for one tool with different URLs therefore share an
// id yet compare unequal, so code that goes by the id alone will not notice a changed URL.
TEST(HelperPermissionPayloadTest, IdentityLeavesTheURLOutButEqualityDoesNot) {
    const Payload withURL = Payload::conflictTool("AlDente", "file:///Applications/AlDente.app");
    const Payload without = Payload::conflictTool("AlDente", std::nullopt);
    EXPECT_EQ(withURL.id(), "conflictTool:AlDente");
    EXPECT_EQ(withURL.id(), without.id());
    EXPECT_NE(withURL, without);
    EXPECT_EQ(without, Payload::conflictTool("AlDente", std::nullopt));
    EXPECT_EQ(Payload::macosNativeSliderActive(80).id(), "macosNativeSliderActive:80");
    EXPECT_NE(Payload::macosNativeSliderActive(80), Payload::macosNativeSliderActive(81));
    EXPECT_EQ(Payload::discharge(DischargePreflight::clamshellWithoutDisplay).id(), "clamshellWithoutDisplay");
    EXPECT_EQ(Payload::discharge(DischargePreflight::dischargeDisplayResetWarning).id(), "dischargeDisplayResetWarning");
}

// The tool name goes into the button and the body with its brackets intact, and a limit of 0 is
// shown as "0%", not treated as missing.
TEST(HelperPermissionPayloadTest, TextsShowTheValuesVerbatim) {
    struct Row {
        Payload payload;
        const char* title;
        const char* primary;
        // Matched against the start of the body only, so a row may stop after the first sentence.
        const char* bodyStart;
    };
    const Row rows[] = {
        {Payload::conflictTool("Battery Toolkit (beta)", std::nullopt), "Another battery tool is active",
         "Open Battery Toolkit (beta)",
         "Battery Toolkit (beta) is already controlling your battery. Two tools fighting over the same SMC key "
         "produces unpredictable behavior. Disable Battery Toolkit (beta) first, then come back."},
        {Payload::macosNativeSliderActive(0), "Set macOS Charge Limit to 100%", "Open System Settings",
         "Set macOS's Charge Limit to 100% in System Settings → Battery — Pelmox will take over. (Currently set to "
         "0%.)"},
        {Payload::clamshellWithoutDisplay(), "No external display detected", "Discharge with lid open",
         "Pelmox stops force-discharge whenever the lid is closed"},
        {Payload::dischargeDisplayResetWarning(), "Displays and devices will briefly re-sync", "Start discharge",
         "Force-discharge runs your Mac on battery by disabling the adapter."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.payload.title(), row.title);
        EXPECT_EQ(row.payload.primaryLabel(), row.primary);
        // Searching backwards from position 0 can match only at index 0, which makes this a
        // starts-with test.
        EXPECT_EQ(row.payload.body().rfind(row.bodyStart, 0), 0u) << row.payload.body();
    }
    // The table leaves the later part of this body unchecked, so the paragraph break is looked for
    // here.
    EXPECT_NE(Payload::clamshellWithoutDisplay().body().find("configuration.\n\nWithout"), std::string::npos);
}

}  // namespace
}  // namespace pelmox
