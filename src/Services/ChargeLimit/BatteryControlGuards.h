#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelmox {

class ExternalDisplayProbe;
class LidState;

// The preconditions of the battery controls, shared by the battery-control cards, the control
// strip and the MCP battery tools: whether a charge limit may be set, a forced discharge started
// or a top-up started. The helper checks again; these rules only decide what is offered and
// what refusal sentence the person or the assistant sees. Each check applies its rules in order
// and the first that matches decides. Pure functions apart from the two probes.
struct BatteryControlGuards {
    struct GuardResult {
        bool allowed = false;
        std::optional<std::string> reason;  // the refusal sentence; none when allowed

        static GuardResult allow() { return {true, std::nullopt}; }
        static GuardResult refuse(std::string reason) { return {false, std::move(reason)}; }
        bool operator==(const GuardResult&) const = default;
    };

    static constexpr std::int64_t minimumChargeLimit = 20;
    static constexpr std::int64_t maximumChargeLimit = 100;

    // 20...100 inclusive. Checked on the full integer, before any narrowing.
    static GuardResult canSetChargeLimit(std::int64_t percent);

    // Starting a forced discharge towards `limit`. `capacity` is the battery's whole percent,
    // none when unknown.
    static GuardResult canForceDischarge(bool isDischargeActive, bool isLidClosed, bool isOnExternalPower,
                                         bool isTopUpInFlight, std::optional<std::int64_t> capacity,
                                         std::int64_t limit, bool hasExternalDisplay,
                                         bool experimentalClamshellEnabled);

    // Starting a one-shot top-up to full. A forced discharge in progress lets it start without
    // external power and with a limit of 100.
    static GuardResult canTopUp(bool isTopUpInFlight, bool isTopUpAlreadyFilling, bool isOnExternalPower,
                                bool isDischargeActive, std::optional<std::int64_t> capacity, std::int64_t limit);

    // The lid is reported closed; false without a lid probe or when the system reports none.
    static bool isClamshellClosed(const LidState* lid);
    // A display other than the built-in one is online; false without a probe.
    static bool hasExternalDisplay(const ExternalDisplayProbe* displays);
};

}  // namespace pelmox
