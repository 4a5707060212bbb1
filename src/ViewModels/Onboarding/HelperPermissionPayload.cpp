/*
 * Describes the notices shown before battery control or a discharge can go ahead. A payload holds
 * one of four alternatives in a variant, made by the factory functions, and id(), title(), body()
 * and primaryLabel() each visit it to produce their text. Only the tool conflict and the macOS
 * slider carry data that enters the wording; the other two are fixed texts.
 */
#include "ViewModels/Onboarding/HelperPermissionPayload.h"

#include <string>


namespace pelmox {
namespace {

// Joins several lambdas into one visitor by inheriting from them. The using declaration brings
// their call operators into a single overload set; without it, a call would be ambiguous between
// the bases.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets Overloaded{...} take its template arguments from the lambdas, whose types can't be written
// out. C++17 needs this guide for an aggregate.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

HelperPermissionPayload HelperPermissionPayload::conflictTool(std::string name, std::optional<std::string> openURL) {
    return HelperPermissionPayload(ConflictTool{std::move(name), std::move(openURL)});
}

HelperPermissionPayload HelperPermissionPayload::macosNativeSliderActive(int currentValue) {
    return HelperPermissionPayload(MacOSNativeSliderActive{currentValue});
}

HelperPermissionPayload HelperPermissionPayload::clamshellWithoutDisplay() {
    return HelperPermissionPayload(ClamshellWithoutDisplay{});
}

HelperPermissionPayload HelperPermissionPayload::dischargeDisplayResetWarning() {
    return HelperPermissionPayload(DischargeDisplayResetWarning{});
}

// Everything but clamshellWithoutDisplay gets the re-sync warning, so a value added to
// DischargePreflight would fall under it too unless it is handled here.
HelperPermissionPayload HelperPermissionPayload::discharge(DischargePreflight preflight) {
    return preflight == DischargePreflight::clamshellWithoutDisplay ? clamshellWithoutDisplay()
                                                                     : dischargeDisplayResetWarning();
}

// The data is part of the identity: a slider at 80 gives "macosNativeSliderActive:80", and a move
// to 90 gives another id. For a conflict only the name counts, so two payloads that differ just in
// openURL share an id.
std::string HelperPermissionPayload::id() const {
    // std::visit needs a handler for each alternative, so a new one won't compile until all four
    // visits in these methods cover it.
    return std::visit(Overloaded{
                          [](const ConflictTool& c) { return "conflictTool:" + c.name; },
                          [](const MacOSNativeSliderActive& m) {
                              return "macosNativeSliderActive:" + std::to_string(m.currentValue);
                          },
                          [](const ClamshellWithoutDisplay&) { return std::string("clamshellWithoutDisplay"); },
                          [](const DischargeDisplayResetWarning&) { return std::string("dischargeDisplayResetWarning"); },
                      },
                      value_);
}

// The literals are wrapped in std::string because all handlers of one visit must return the same
// type; a bare literal would make its lambda return const char*.
std::string HelperPermissionPayload::title() const {
    return std::visit(Overloaded{
                          [](const ConflictTool&) { return std::string("Another battery tool is active"); },
                          [](const MacOSNativeSliderActive&) { return std::string("Set macOS Charge Limit to 100%"); },
                          [](const ClamshellWithoutDisplay&) { return std::string("No external display detected"); },
                          [](const DischargeDisplayResetWarning&) {
                              return std::string("Displays and devices will briefly re-sync");
                          },
                      },
                      value_);
}

// The tool's name appears twice in the conflict text, and the slider text quotes the value stored
// when the payload was made, for example "(Currently set to 80%.)". The two discharge texts use a
// blank line to separate paragraphs, so whatever displays them has to keep line breaks.
std::string HelperPermissionPayload::body() const {
    return std::visit(
        Overloaded{
            [](const ConflictTool& c) {
                return c.name +
                       " is already controlling your battery. Two tools fighting over the same SMC key produces "
                       "unpredictable behavior. Disable " +
                       c.name + " first, then come back.";
            },
            [](const MacOSNativeSliderActive& m) {
                return "Set macOS's Charge Limit to 100% in System Settings → Battery — Pelmox will take over. "
                       "(Currently set to " +
                       std::to_string(m.currentValue) + "%.)";
            },
            [](const ClamshellWithoutDisplay&) {
                return std::string(
                    "Pelmox stops force-discharge whenever the lid is closed — discharging on battery while the "
                    "adapter is blocked has caused kernel panics on M-series Macs with external displays and dock "
                    "peripherals, so it's blocked regardless of display configuration.\n\nWithout an external "
                    "display, closing the lid will also force macOS to sleep, which Pelmox can't override. Leave "
                    "the lid open until the target is reached.");
            },
            [](const DischargeDisplayResetWarning&) {
                return std::string(
                    "Force-discharge runs your Mac on battery by disabling the adapter. On a Thunderbolt display or "
                    "dock, that briefly re-syncs your external displays and USB/Thunderbolt devices — including a "
                    "wired network adapter — for a few seconds.\n\nYour apps and running work keep going; only "
                    "devices on the Thunderbolt bus blink. If you rely on a remote connection, put it on Wi-Fi so it "
                    "stays up, and avoid writing to external drives during the discharge.");
            },
        },
        value_);
}

// Gives only the wording of the button. The conflict label is built from the name whether or not
// openURL is set, so code acting on the button has to deal with a missing URL itself.
std::string HelperPermissionPayload::primaryLabel() const {
    return std::visit(Overloaded{
                          [](const ConflictTool& c) { return "Open " + c.name; },
                          [](const MacOSNativeSliderActive&) { return std::string("Open System Settings"); },
                          [](const ClamshellWithoutDisplay&) { return std::string("Discharge with lid open"); },
                          [](const DischargeDisplayResetWarning&) { return std::string("Start discharge"); },
                      },
                      value_);
}

}  // namespace pelmox
