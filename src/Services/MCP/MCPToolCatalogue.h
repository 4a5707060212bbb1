#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Services/MCP/JSONValue.h"

namespace pelmox {

// The MCP tools, in catalogue order: the order of tools/list and of dispatch.
enum class MCPTool {
    getCurrentPower,
    getBatteryStatus,
    getBatteryHealth,
    getAdapter,
    listConnectedDevices,
    getSystemComponents,
    queryPowerHistory,
    topEnergyApps,
    listSessions,
    batteryHealthTrend,
    energyTotals,
    getOverview,
    getBatteryControlState,
    setChargeLimit,
    setForceDischarge,
    setTopUp,
    getBatteryAutomation,
    setSmartTopOffRules,
    setHeatProtection,
};

// One tool as tools/list shows it. The input schema is a JSON Schema object with "type",
// "properties" (each property exactly "type" and "description") and, when any argument is
// required, "required".
struct MCPToolSpec {
    MCPTool tool;
    std::string name;
    std::string description;
    JSONValue inputSchema;
};

namespace MCPToolCatalogue {

// The 19 tools, built once (thread-safe) and never changed.
const std::vector<MCPToolSpec>& all();
// Exact, case-sensitive match of the name; none for any other.
std::optional<MCPTool> find(std::string_view name);
// {"tools": [{"name", "description", "inputSchema"}, ...]} in catalogue order.
JSONValue toolsListJSON();

}  // namespace MCPToolCatalogue
}  // namespace pelmox
