#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Models/History/HistoricalCoverageSummary.h"
#include "Models/Settings/SettingsEnums.h"
#include "Platform/Concurrency/Clock.h"
#include "Services/MCP/JSONRPCErrorObject.h"
#include "Services/MCP/JSONValue.h"

namespace pelmox {

class CarbonFootprintService;
class PowerViewModel;

// Answers the read-only MCP tools, one JSON object per call, and never changes anything. The
// live tools read what the power view model holds at the moment of the call; the history tools
// read the history store (PelmoxDatabase::shared()) and answer "database not ready" without
// one. Missing data is reported inside the answer, never as an error, and every number in an
// answer is finite (absent and non-finite figures become null).
//
// Threads: the live tools run on the main thread. The history tools block on the store's queue,
// so they run on a background thread (any but the store's own); they touch nothing of the view
// model. Nothing is cached between calls.
class PelmoxSnapshotProvider {
public:
    // `viewModel` may be null (the live tools then answer as before the first reading); it must
    // outlive the provider.
    PelmoxSnapshotProvider(const PowerViewModel* viewModel,
                           std::shared_ptr<CarbonFootprintService> carbonService,
                           std::shared_ptr<const Clock> clock = nullptr);

    // --- Live state (main thread).
    JSONValue getCurrentPower() const;
    JSONValue getBatteryStatus() const;
    JSONValue getAdapter() const;
    JSONValue listConnectedDevices() const;
    JSONValue getSystemComponents() const;
    JSONValue getOverview() const;

    // --- History and energy (background thread).
    // A range whose start lies after its end is refused (-32602).
    MCPToolOutcome queryPowerHistory(const std::optional<std::string>& fromISO,
                                     const std::optional<std::string>& toISO, std::int64_t maxPoints) const;
    MCPToolOutcome topEnergyApps(const std::optional<std::string>& fromISO,
                                 const std::optional<std::string>& toISO, std::int64_t limit) const;
    JSONValue listSessions(std::int64_t limit) const;
    // Both get_battery_health and battery_health_trend.
    JSONValue batteryHealthTrend() const;
    // `region` is the settings' carbon region, read on the main thread by the caller.
    JSONValue energyTotals(CarbonRegion region) const;

    // "1h 5m until full", "45m until empty"; none for absent or zero minutes. With a hint the
    // direction follows it (true: until full), without one the sign of the minutes.
    static std::optional<std::string> humanTimeRemaining(std::optional<std::int64_t> minutes,
                                                         std::optional<bool> chargingHint);
    static JSONValue coverageJSON(const HistoricalCoverageSummary& coverage);

private:
    std::size_t deviceCount() const;
    // The range of a history tool: `to` or now, `from` or `to` minus `span`; an error when the
    // start lies after the end.
    std::variant<std::pair<WallTime, WallTime>, MCPToolError> range(const std::optional<std::string>& fromISO,
                                                                    const std::optional<std::string>& toISO,
                                                                    Duration span) const;

    const PowerViewModel* viewModel_;
    std::shared_ptr<CarbonFootprintService> carbonService_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace pelmox
