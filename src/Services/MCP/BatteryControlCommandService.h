#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// A command the helper has not answered within the limit may still be carried out later (a
// helper that was stopped reads it when it runs again), so it is never reported as not done: the
// answer says that its outcome is unknown, and a reply that comes later has the helper's state
// read again, so that the state shows what followed.
//
// Threads: every member runs on the main thread. A command is a main-thread task: the helper's
// reply arrives on the link's thread and the reply limit fires on the clock's; whichever comes
// first decides and resumes the task on the main queue, where `done` is called, exactly once. A
// running command keeps the service alive. Create with create(); the view model, settings,
// helper manager and engines must outlive every command.
class BatteryControlCommandService final : public BatteryControlCommands,
                                           public std::enable_shared_from_this<BatteryControlCommandService> {
    struct Passkey {};

public:
    static constexpr const char* notEnabledMessage =
        "Battery control isn't enabled \u2014 turn it on in Pelmox \u2192 Settings \u2192 Battery Control.";
    // What a command asks of the helper, for its answers.
    struct CommandTexts {
        std::string rejection;  // the helper said no without a sentence of its own
        std::string outcome;    // what may have happened, for an answer that did not come
    };
    // The answer to a command the helper did not answer in time; `what` says what may or may not
    // have happened ("the charge limit was set to 66%").
    static std::string unknownOutcomeMessage(std::string_view what);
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
    // answer or the reply limit, whichever comes first (after the limit the outcome is unknown).
    // Resumes on the main thread.
    Task<std::optional<MCPToolError>> runHelperCommand(CommandTexts texts, HelperCall call);
    // Runs the command; on success reads the helper's state again and answers with state(), so
    // the answer shows what the command did.
    Task<void> answerCommand(CommandTexts texts, HelperCall call, Completion done);
    // The helper's state read anew, waited for at most the reply limit.
    Task<void> awaitRefreshedHelperState();
    // The lid-closed keep-awake first (its outcome is not reported), then the discharge.
    Task<void> answerDischargeWithKeepAwake(Completion done);

    const PowerViewModel& viewModel_;
    Environment env_;
};

}  // namespace pelmox
