/*
 * Holds the table of tools that the server offers, and uses it both to write the tools/list answer
 * and to resolve a called name to its enum value. Both read the same list, built on first use, so
 * a tool that is advertised can also be found. The input schemas only inform the client: nothing
 * here checks a call against them, and the registry reads the arguments on its own. A new tool
 * needs an enum value, an entry here and a branch in the registry, whose default branches would
 * otherwise run a different tool for it.
 */
#include "Services/MCP/MCPToolCatalogue.h"

#include <utility>

namespace pelmox::MCPToolCatalogue {
namespace {

// One argument of a tool before it is turned into JSON. `type` goes into the schema unchanged, so
// it has to be a JSON Schema type name such as "integer" or "array".
struct Property {
    std::string name;
    std::string type;
    std::string description;
};

// A later property of the same name replaces an earlier one.
JSONValue schema(const std::vector<Property>& properties, const std::vector<std::string>& required = {}) {
    // For one property `percent` that is also required, the result is {"type": "object",
    // "properties": {"percent": {"type": "integer", "description": ...}}, "required":
    // ["percent"]}. The names in `required` are not compared with the properties, so a misspelt
    // one would be sent to clients as it is.
    JSONValue::Object members;
    for (const auto& property : properties) {
        members.insert_or_assign(property.name, JSONValue::object({{"type", property.type},
                                                                   {"description", property.description}}));
    }
    JSONValue::Object object{{"type", JSONValue("object")}, {"properties", JSONValue(std::move(members))}};
    // When nothing is required the member is left out instead of being sent as an empty array.
    if (!required.empty()) {
        JSONValue::Array names(required.begin(), required.end());
        object.emplace("required", JSONValue(std::move(names)));
    }
    return JSONValue(std::move(object));
}

// The range of query_power_history; top_energy_apps words its own.
std::vector<Property> rangeISO() {
    return {
        {"from", "string", "Start of the range, ISO-8601. Optional; defaults apply."},
        {"to", "string", "End of the range, ISO-8601. Optional; defaults to now."},
    };
}

// The order of the entries is the order clients see, while lookup by name does not depend on it.
// Ranges and defaults in the descriptions are plain text with no link to the code that applies
// them: the default limits of 8 and 20, for example, are separate literals in
// MCPToolRegistry::runReadTool, and both places must change together. The same holds for argument
// names, which the registry spells out again when it reads them.
std::vector<MCPToolSpec> build() {
    // The schema of a tool without arguments, {"type": "object", "properties": {}}, copied into
    // each entry that uses it.
    const JSONValue none = schema({});
    std::vector<MCPToolSpec> tools = {
        {MCPTool::getCurrentPower, "get_current_power",
         "Current total watts, system power-in, derived consumption, and the per-component "
         "(ecpu/pcpu/gpu/ane/dram) breakdown.",
         none},
        {MCPTool::getBatteryStatus, "get_battery_status",
         "Battery percentage, charging state, external-power state, time-to-full/empty, and "
         "temperature. Returns available:false on a battery-less Mac.",
         none},
        {MCPTool::getBatteryHealth, "get_battery_health",
         "Battery capacity/cycle-count health trend plus the current battery epoch (first-seen, "
         "source).",
         none},
        {MCPTool::getAdapter, "get_adapter",
         "Connected power adapter details: watts, PD revision, Apple-source flag, port max power, "
         "cable type.",
         none},
        {MCPTool::listConnectedDevices, "list_connected_devices",
         "The current USB / connected-device list (name, vendor, type, speed, bus power).", none},
        {MCPTool::getSystemComponents, "get_system_components",
         "Live per-component watts (ecpu/pcpu/gpu/ane/dram/total).", none},
        {MCPTool::queryPowerHistory, "query_power_history",
         "Downsampled power/battery series over an ISO-8601 [from,to] range (defaults to the last "
         "hour).",
         schema(rangeISO())},
        {MCPTool::topEnergyApps, "top_energy_apps",
         "Per-app energy (Wh) ranked over an ISO-8601 [from,to] range (defaults to the last 24h).",
         schema({
             {"from", "string", "Start of the range, ISO-8601. Optional."},
             {"to", "string", "End of the range, ISO-8601. Optional; defaults to now."},
             {"limit", "integer", "Max apps to return. Optional; defaults to 8."},
         })},
        {MCPTool::listSessions, "list_sessions",
         "Recent charge/discharge sessions (start/end, %s, avg watts, Wh).",
         schema({{"limit", "integer", "Max sessions to return. Optional; defaults to 20."}})},
        {MCPTool::batteryHealthTrend, "battery_health_trend",
         "Capacity/cycle-count history points plus the current battery epoch.", none},
        {MCPTool::energyTotals, "energy_totals",
         "Lifetime component energy (Wh) and today's CO\u2082 grams for the configured region.",
         none},
        {MCPTool::getOverview, "get_overview",
         "One-shot aggregate: current power + battery status + adapter + connected-device count.",
         none},
        {MCPTool::getBatteryControlState, "get_battery_control_state",
         "Battery-control availability, helper readiness, charge limit + sailing band, active "
         "flags, and live gating inputs (capacity %, on-AC, clamshell-closed).",
         none},
        {MCPTool::setChargeLimit, "set_charge_limit",
         "Set the charge ceiling (20\u2013100%) via the same helper command the UI uses. Rejected "
         "out of range or when battery control isn't enabled.",
         schema({{"percent", "integer", "Charge ceiling percent, 20\u2013100."}}, {"percent"})},
        {MCPTool::setForceDischarge, "set_force_discharge",
         "Start (true) or stop (false) force-discharge. Start applies the UI's preconditions (on "
         "AC, capacity above limit, and NOT clamshell-closed \u2014 unless the experimental "
         "'discharge with lid closed' setting is on AND an external display is attached); the "
         "helper is the final authority.",
         schema({{"enabled", "boolean", "true to start force-discharge, false to stop."}}, {"enabled"})},
        {MCPTool::setTopUp, "set_top_up",
         "Start (true) a one-shot top-up to full, or cancel (false). Start applies the UI's "
         "top-up preconditions.",
         schema({{"enabled", "boolean", "true to start top-up, false to cancel."}}, {"enabled"})},
        {MCPTool::getBatteryAutomation, "get_battery_automation",
         "Current smart-top-off rules (calendar + geofence), heat-protection threshold + "
         "hysteresis, and EventKit/CoreLocation authorization statuses.",
         none},
        {MCPTool::setSmartTopOffRules, "set_smart_topoff_rules",
         "Replace the smart-top-off rule set. Each rule is a calendar or geofence object; "
         "validated against bounds and per-kind caps (\u22643 calendar, \u22641 geofence). On any "
         "violation nothing persists.",
         schema({{"rules", "array",
                  "Array of rule objects. Calendar: {type:'calendar', id, eventTitleSubstring, "
                  "leadMinutes}. Geofence: {type:'geofence', id, latitude, longitude, "
                  "radiusMeters, label}."}},
                {"rules"})},
        {MCPTool::setHeatProtection, "set_heat_protection",
         "Set the heat-protection threshold (32\u201345 \u00B0C) and hysteresis (1\u201310 \u00B0C).",
         schema({{"threshold_c", "integer", "Pause-charging threshold, 32\u201345 \u00B0C."},
                 {"hysteresis_c", "integer", "Resume hysteresis below threshold, 1\u201310 \u00B0C."}},
                {"threshold_c", "hysteresis_c"})},
    };
    return tools;
}

}  // namespace

const std::vector<MCPToolSpec>& all() {
    // A function-local static lives until the program ends, so the returned reference stays valid
    // for callers, and as the list is const it can be read from several threads without a lock.
    static const std::vector<MCPToolSpec> catalogue = build();
    return catalogue;
}

std::optional<MCPTool> find(std::string_view name) {
    // A linear scan is enough for a list this short. Names have to be unique: if two entries
    // shared one, the first would win and the second could never be called.
    for (const MCPToolSpec& spec : all()) {
        if (spec.name == name) return spec.tool;
    }
    return std::nullopt;
}

JSONValue toolsListJSON() {
    JSONValue::Array tools;
    tools.reserve(all().size());
    // The enum value stays out of the answer because it is internal; clients refer to a tool by
    // name alone. The specs are copied into the new array, so the shared catalogue is left as it
    // was.
    for (const MCPToolSpec& spec : all()) {
        tools.push_back(JSONValue::object(
            {{"name", spec.name}, {"description", spec.description}, {"inputSchema", spec.inputSchema}}));
    }
    return JSONValue::object({{"tools", JSONValue(std::move(tools))}});
}

}  // namespace pelmox::MCPToolCatalogue
