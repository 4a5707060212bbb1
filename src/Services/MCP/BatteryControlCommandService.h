#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Helper/HelperProtocol.h"
#include "Helper/HelperState.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Desktop/EventStore.h"
#include "Platform/Desktop/LocationMonitoring.h"
#include "Services/ChargeLimit/BatteryControlAvailability.h"
#include "Services/HelperClient/HelperProxy.h"
#include "Services/MCP/BatteryControlCommands.h"

namespace pelmox {

class ExternalDisplayProbe;
class HelperManager;
class LidState;
class LowPowerRulesEngine;
class PowerViewModel;
class SettingsManager;

// The battery tools of the MCP server as the application runs them. The charge controls go to
// the privileged helper through the helper manager's proxy, each bounded by an 8-second reply
// limit and guarded by the same preconditions as the battery-control cards; the helper stays
// the final authority. The automations (smart top-off rules, heat protection) are settings
// only, written all-or-nothing. Nothing here keeps battery state of its own: every call reads
// the helper manager, the view model's current reading and the settings afresh.
//
// Threads: every member runs on the main thread. A command is a main-thread task: the helper's
// reply arrives on the link's thread and the reply limit fires on the clock's; whichever comes
// first wins (a late reply is dropped) and resumes the task on the main queue, where `done` is
// called, exactly once. A running command keeps the service alive. Create with create(); the
// view model, settings, helper manager and engines must outlive every command.
class BatteryControlCommandService final : public BatteryControlCommands,
                                           public std::enable_shared_from_this<BatteryControlCommandService> {
    struct Passkey {};

public:
    static constexpr const char* notEnabledMessage =
        "Battery control isn't enabled \u2014 turn it on in Pelmox \u2192 Settings \u2192 Battery Control.";
    static constexpr const char* noResponseMessage =
        "The battery helper didn't respond (it may have crashed). Try again.";
    static constexpr Duration replyLimit = std::chrono::seconds(8);
    // The limit a forced discharge is judged against before the helper has reported its own.
    static constexpr std::int64_t assumedChargeLimit = 80;

    struct Environment {
        std::shared_ptr<MainQueue> mainQueue;  // required: where outcomes are finished
        std::shared_ptr<Clock> clock;          // required: the reply limit
        SettingsManager* settings = nullptr;   // required
        // The helper manager; null: battery control is never enabled.
        std::shared_ptr<HelperManager> helper;
        // Whether this Mac supports battery control, asked at every use; required.
        std::function<BatteryControlAvailability()> availability;
        // The application's own heat pause; null: never engaged.
        std::shared_ptr<const LowPowerRulesEngine> lowPowerRules;
        std::shared_ptr<const LidState> lid;                // null: no lid, counted open
        std::shared_ptr<const ExternalDisplayProbe> displays;  // null: no external display
        // The calendar and location permissions the top-off rules depend on; required.
        std::shared_ptr<const EventStore> calendar;
        std::shared_ptr<const LocationMonitoring> location;
    };

    static std::shared_ptr<BatteryControlCommandService> create(const PowerViewModel& viewModel,
                                                                Environment environment);
    BatteryControlCommandService(Passkey, const PowerViewModel& viewModel, Environment environment);

    // get_battery_control_state: 13 members, read from the published values; never waits.
    MCPToolOutcome state() override;
    void setChargeLimit(std::int64_t percent, Completion done) override;
    void setForceDischarge(bool enabled, Completion done) override;
    void setTopUp(bool enabled, Completion done) override;

    // get_battery_automation: the rules, the heat-protection values and both permissions.
    MCPToolOutcome automation() override;
    MCPToolOutcome setSmartTopOffRules(std::vector<TopOffRule> rules) override;
    MCPToolOutcome setHeatProtection(std::int64_t thresholdC, std::int64_t hysteresisC) override;

private:
    // The refusal of a rule list, checked rule by rule in order and then for the caps; none
    // when the list may be stored.
    static std::optional<std::string> ruleListProblem(const std::vector<TopOffRule>& rules);
    // The refusal of a heat-protection pair, threshold first; none when it may be stored.
    static std::optional<std::string> heatProtectionProblem(std::int64_t thresholdC, std::int64_t hysteresisC);
    static std::string availabilityString(BatteryControlAvailability availability);
    static std::string eventAuthString(EventAuthorizationStatus status);
    static std::string locationAuthString(LocationAuthorizationStatus status);
    static JSONValue ruleJSON(const TopOffRule& rule);
    // Saves the settings an automation tool just changed: automation() when stored, else the
    // error that says the change holds in memory only.
    MCPToolOutcome storedAutomation(const char* what);

    // Sends one command through `proxy` with a reply handler.
    using HelperCall = std::function<void(const HelperProxy& proxy, HelperProxy::SuccessReply reply)>;

    // iopsPercent, else the rounded percentage; none without a reading or for a percentage
    // that is not a finite number.
    std::optional<std::int64_t> liveCapacity() const;
    std::optional<double> liveChargeDrawW() const;
    bool isOnExternalPower() const;
    bool helperReady() const;
    std::optional<HelperState> helperState() const;
    std::optional<MCPToolError> requireControlAvailable() const;

    void startForceDischarge(Completion done);
    void startTopUp(Completion done);
    // The failure of one command, or none on success: none sent without a proxy; the helper's
    // answer or the reply limit, whichever comes first. Resumes on the main thread.
    Task<std::optional<MCPToolError>> runHelperCommand(std::string rejectionMessage, HelperCall call);
    // Runs the command; on success reads the helper's state again and answers with state(), so
    // the answer shows what the command did.
    Task<void> answerCommand(std::string rejectionMessage, HelperCall call, Completion done);
    // The helper's state read anew, waited for at most the reply limit.
    Task<void> awaitRefreshedHelperState();
    // The lid-closed keep-awake first (its outcome is not reported), then the discharge.
    Task<void> answerDischargeWithKeepAwake(Completion done);

    const PowerViewModel& viewModel_;
    Environment env_;
};

}  // namespace pelmox
