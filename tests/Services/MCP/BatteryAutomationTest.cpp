// The battery automation tools: smart top-off rules and heat protection in the settings, with
// the simulated calendar and location permissions; every refusal leaves the settings as they
// were.

#include "Services/MCP/BatteryCommandsFixture.h"
#include "Services/MCP/MCPToolRegistry.h"
#include "Services/MCP/PelmoxSnapshotProvider.h"
#include "Services/Settings/SettingsWriteBehind.h"

namespace pelmox::test {
namespace {

// Puts n, padded to twelve digits, in the last group: 7 ends in 000000000007. The text is 36
// characters and the terminating zero makes 37. n must not be negative, because a minus sign gives
// no valid UUID and the result is dereferenced without a test.
UUID idNumber(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *UUID::fromString(text);
}

// The defaults lie inside the limits (a lead of 30 in 5–120 minutes, a title with visible text),
// so a case changes just the value it is about.
TopOffRule calendarRule(int n, std::string title = "Flight", std::int64_t lead = 30) {
    return TopOffRule::Calendar{idNumber(n), std::move(title), lead};
}

// Valid by default as well, with a radius of 200 inside 100–1000 m.
TopOffRule geofenceRule(int n, double latitude = 52.52, double longitude = 13.405, double radius = 200,
                        std::string label = "Office") {
    return TopOffRule::Geofence{idNumber(n), latitude, longitude, radius, std::move(label)};
}

class BatteryAutomationTest : public BatteryCommandsTest {
protected:
    void SetUp() override {
        // The manager has to exist before the first call of service(), which hands over the
        // manager as it is at that moment.
        makeManager();
        // A list with one rule, not an empty one, so that a refusal which cleared the settings
        // would be noticed. Id 99 is not used by the cases.
        settings.settings.modify([&](PelmoxSettings& s) { s.smartTopOffRules = {calendarRule(99, "Standup", 15)}; });
        // Saved as well, because expectStoredRules also compares what a newly loaded manager
        // reads.
        settings.save();
    }

    // The outcome's text: "ok" or "<code> <message>".
    std::string setRules(std::vector<TopOffRule> rules) { return text(service().setSmartTopOffRules(std::move(rules))); }

    // What the settings hold, in memory and as saved.
    void expectStoredRules(const std::vector<TopOffRule>& expected) {
        EXPECT_EQ(settings.settings.get().smartTopOffRules, expected);
        // A second manager over the same defaults shows what was saved; the one in use would hide
        // a change that stayed in memory.
        SettingsManager reloaded(defaults);
        EXPECT_EQ(reloaded.settings.get().smartTopOffRules, expected);
    }
};

TEST_F(BatteryAutomationTest, RuleListsAreCheckedRuleByRuleThenCapped) {
    // A copy of the list, compared again after each refusal.
    const std::vector<TopOffRule> before = settings.settings.get().smartTopOffRules;
    struct Case {
        const char* name;
        std::vector<TopOffRule> rules;
        std::string expected;
    };
    // Rules are checked in list order before the counts. The row with a blank fourth title has
    // four calendar rules, over the cap of three, yet the answer names the title. Indexes in the
    // messages start at 0, so that fourth rule is "Rule 3". Ids must be unique across both kinds:
    // the duplicate is a calendar rule and a geofence that both have number 1.
    const Case cases[] = {
        {"four valid calendar rules", {calendarRule(1), calendarRule(2), calendarRule(3), calendarRule(4)},
         "-32602 At most 3 calendar rules are allowed."},
        {"two geofences", {geofenceRule(1), geofenceRule(2)}, "-32602 At most 1 geofence rule is allowed."},
        {"a blank fourth title wins over the cap",
         {calendarRule(1), calendarRule(2), calendarRule(3), calendarRule(4, " \t")},
         "-32602 Rule 3: calendar event title must contain non-whitespace characters."},
        {"duplicate id",
         {calendarRule(1), geofenceRule(1)},
         "-32602 Rule 1: duplicate rule id 00000000-0000-4000-8000-000000000001 \u2014 every rule needs a unique id."},
        {"radius below 100", {geofenceRule(1, 10, 10, 99.5)},
         "-32602 Rule 0: geofence radius 99.5 m is outside 100\u20131000 m."},
        {"latitude beyond 90 keeps its .0", {calendarRule(1), geofenceRule(2, 95)},
         "-32602 Rule 1: latitude 95.0 is outside [-90, 90]."},
        {"longitude not finite", {geofenceRule(1, 0, std::numeric_limits<double>::infinity())},
         "-32602 Rule 0: longitude inf is outside [-180, 180]."},
        {"label of spaces and a line break", {geofenceRule(1, 0, 0, 500, "  \n")},
         "-32602 Rule 0: geofence label must contain non-whitespace characters."},
        {"lead 121", {calendarRule(1, "Flight", 121)},
         "-32602 Rule 0: calendar lead 121 min is outside 5\u2013120 min."},
        {"lead 4", {calendarRule(1, "Flight", 4)}, "-32602 Rule 0: calendar lead 4 min is outside 5\u2013120 min."},
        {"a title of a megabyte", {calendarRule(1, std::string(1'000'000, 'x'))},
         "-32602 Rule 0: calendar event title must be at most 200 characters."},
        {"a title of 201 characters", {calendarRule(1), calendarRule(2, std::string(201, 'x'))},
         "-32602 Rule 1: calendar event title must be at most 200 characters."},
        {"a label of 201 two-byte characters", {geofenceRule(1, 0, 0, 500, [] {
             // Each character takes two bytes in UTF-8, so this label is 201 characters in 402
             // bytes. Together with the next test it shows that characters are counted: 200 of
             // them, in 400 bytes, are accepted.
             std::string label;
             for (int i = 0; i < 201; ++i) label += "\u00E9";
             return label;
         }())},
         "-32602 Rule 0: geofence label must be at most 200 characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(setRules(c.rules), c.expected);
        // Checked for each row, so that a refusal which stored the valid rules ahead of the bad
        // one would fail here.
        expectStoredRules(before);
    }
}

TEST_F(BatteryAutomationTest, TextsOfExactly200CharactersAreKept) {
    std::string label;
    for (int i = 0; i < 200; ++i) label += "\u00E9";
    // One text of single-byte and one of two-byte characters, both exactly at the limit of 200.
    const std::vector<TopOffRule> rules = {calendarRule(1, std::string(200, 'x')), geofenceRule(2, 0, 0, 500, label)};
    EXPECT_EQ(setRules(rules), "ok");
    expectStoredRules(rules);
}

TEST_F(BatteryAutomationTest, BoundsAreInclusiveAndTheListIsReplacedInOrder) {
    // Three calendar rules and one geofence fill both caps at once. The ids run 3, 2, 1, 4, so
    // sorting or grouping by kind would show. The values are the ends of their ranges: leads 120
    // and 5, latitude -90, longitude 180, radius 1000.
    const std::vector<TopOffRule> rules = {
        calendarRule(3, "Flight", 120), geofenceRule(2, -90, 180, 1000), calendarRule(1, "Talk", 5),
        calendarRule(4, "Trip", 60),
    };
    EXPECT_EQ(setRules(rules), "ok");
    expectStoredRules(rules);
    // Takes the opposite ends, 90, -180 and 100. The four earlier rules must be gone, since a new
    // list replaces the old one and is not merged with it.
    EXPECT_EQ(setRules({geofenceRule(5, 90, -180, 100)}), "ok");
    expectStoredRules({geofenceRule(5, 90, -180, 100)});
    // An empty list is valid and clears the rules.
    EXPECT_EQ(setRules({}), "ok");
    expectStoredRules({});
}

TEST_F(BatteryAutomationTest, AutomationDescribesRulesInSnakeCaseAndThePermissions) {
    // Changed in memory and not saved: the report is expected to follow the settings in use.
    settings.settings.modify([&](PelmoxSettings& s) {
        s.smartTopOffRules = {calendarRule(1, "Flight", 45), geofenceRule(2, 52.5, 13.25, 250.5, "Home")};
    });
    auto outcome = service().automation();
    ASSERT_TRUE(std::holds_alternative<JSONValue>(outcome));
    // The whole object is compared, so a missing or additional member fails too. The heat values
    // 38 and 3 are those the settings start with.
    const JSONValue expected = JSONValue::object({
        {"smart_top_off_rules",
         JSONValue::array({
             JSONValue::object({{"type", "calendar"},
                                {"id", "00000000-0000-4000-8000-000000000001"},
                                {"event_title_substring", "Flight"},
                                {"lead_minutes", 45}}),
             JSONValue::object({{"type", "geofence"},
                                {"id", "00000000-0000-4000-8000-000000000002"},
                                {"latitude", 52.5},
                                {"longitude", 13.25},
                                {"radius_meters", 250.5},
                                {"label", "Home"}}),
         })},
        {"heat_protection_threshold_c", 38},
        {"heat_protection_hysteresis_c", 3},
        {"calendar_authorization", "not_determined"},  // never asked
        {"location_authorization", "not_determined"},
    });
    EXPECT_EQ(std::get<JSONValue>(outcome), expected);
    EXPECT_EQ(calendar->accessRequests(), 0) << "reporting never asks";

    // Both permissions change after the service was built, and the next report must show them:
    // they are read at each call, not kept from the first.
    calendar->write({EventAuthorizationStatus::denied, false, {}});
    SimulatedLocationMonitoring::Contents place;
    place.authorization = LocationAuthorizationStatus::authorizedWhenInUse;
    location->write(place);
    outcome = service().automation();
    EXPECT_EQ(*(*std::get<JSONValue>(outcome)["calendar_authorization"]).asString(), "denied");
    EXPECT_EQ(*(*std::get<JSONValue>(outcome)["location_authorization"]).asString(), "authorized_when_in_use");
}

TEST_F(BatteryAutomationTest, HeatProtectionChecksTheThresholdFirst) {
    struct Case {
        std::int64_t threshold;
        std::int64_t hysteresis;
        std::string expected;
    };
    // In the first row both numbers are out of range, 46 above 45 and 0 below 1, and the
    // threshold's message wins. The other rows have one bad value each.
    const Case cases[] = {
        {46, 0, "-32602 Heat-protection threshold must be 32\u201345 \u00B0C."},
        {31, 3, "-32602 Heat-protection threshold must be 32\u201345 \u00B0C."},
        {40, 11, "-32602 Heat-protection hysteresis must be 1\u201310 \u00B0C."},
        {40, 0, "-32602 Heat-protection hysteresis must be 1\u201310 \u00B0C."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(text(service().setHeatProtection(c.threshold, c.hysteresis)), c.expected);
        // A refusal must leave both values at their starting 38 and 3, even where the threshold of
        // 40 was acceptable by itself.
        EXPECT_EQ(settings.settings.get().heatProtectionThresholdC, 38);
        EXPECT_EQ(settings.settings.get().heatProtectionHysteresisC, 3);
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> published;
    const auto watch = settings.settings.subscribe([&](const PelmoxSettings& s) {
        published.emplace_back(s.heatProtectionThresholdC, s.heatProtectionHysteresisC);
    });
    // The lowest threshold with the highest hysteresis, so the limits themselves are allowed.
    const auto outcome = service().setHeatProtection(32, 10);
    ASSERT_EQ(text(outcome), "ok");
    EXPECT_EQ(*(*std::get<JSONValue>(outcome)["heat_protection_threshold_c"]).asNumber(), 32);
    EXPECT_EQ(*(*std::get<JSONValue>(outcome)["heat_protection_hysteresis_c"]).asNumber(), 10);
    // The two values are written one after the other, so subscribers see the new threshold with
    // the old hysteresis, {32, 3}, before {32, 10}. Nothing is published on subscribing, or {38,
    // 3} would come first.
    const std::vector<std::pair<std::int64_t, std::int64_t>> twoChanges = {{32, 3}, {32, 10}};
    EXPECT_EQ(published, twoChanges);
    SettingsManager reloaded(defaults);
    EXPECT_EQ(reloaded.settings.get().heatProtectionThresholdC, 32);
    EXPECT_EQ(reloaded.settings.get().heatProtectionHysteresisC, 10);
}

// Through the tool registry: the rules go in with the stored JSON names and come back with the
// snake-case ones.
TEST_F(BatteryAutomationTest, ToolsRoundTripBetweenTheTwoRuleForms) {
    MCPToolRegistry::Environment tools;
    tools.provider = std::make_shared<const PelmoxSnapshotProvider>(&viewModel, nullptr, clock);
    // The fixture owns the service, so this pointer gets a deleter that does nothing; the usual
    // one would destroy the service a second time.
    tools.commands = std::shared_ptr<BatteryControlCommands>(&service(), [](BatteryControlCommands*) {});
    // Runs the work on the spot, so the answer has arrived when callTool returns and the helper
    // below can look at it without waiting.
    tools.background = [](std::function<void()> work) { work(); };
    MCPToolRegistry registry(std::move(tools));
    auto call = [&](const char* name, JSONValue arguments) {
        std::optional<JSONRPCResponse> response;
        registry.callTool(name, arguments, JSONValue(1), [&](JSONRPCResponse answer) { response = std::move(answer); });
        EXPECT_TRUE(response);
        // After a missing answer the failed expectation is on record, and the empty response
        // avoids reading an empty optional.
        return response.value_or(JSONRPCResponse{});
    };

    // The title goes in with spaces around it and is expected back as "Launch", so the tool trims
    // it before storing.
    const auto stored = call("set_smart_topoff_rules",
                             JSONValue::object({{"rules", JSONValue::array({JSONValue::object({
                                                              {"type", "calendar"},
                                                              {"id", "00000000-0000-4000-8000-000000000007"},
                                                              {"eventTitleSubstring", "  Launch "},
                                                              {"leadMinutes", 20},
                                                          })})}}));
    ASSERT_FALSE(stored.error) << stored.error->message;
    expectStoredRules({calendarRule(7, "Launch", 20)});
    const auto read = call("get_battery_automation", JSONValue::object({}));
    const JSONValue* text = (*(*read.result)["content"]).asArray()->front()["text"];
    // The tool returns its payload as text inside the first content item, hence the search for a
    // piece of JSON instead of a member lookup.
    EXPECT_NE(text->asString()->find("\"lead_minutes\":20"), std::string::npos) << *text->asString();

    // 50 is above the limit of 45. The service's code and message must come through the registry
    // unchanged.
    const auto refused = call("set_heat_protection", JSONValue::object({{"threshold_c", 50}, {"hysteresis_c", 3}}));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, -32602);
    EXPECT_EQ(refused.error->message, "Heat-protection threshold must be 32\u201345 \u00B0C.");
}

// A change that reaches memory but not the disk (the defaults file cannot be replaced: a folder
// stands in its place, as a full disk would refuse the write) is not confirmed: the caller is
// told that it holds until Pelmox quits, and the write-behind stores it once the disk takes it.
TEST_F(BatteryAutomationTest, AChangeThatCannotBeStoredIsNotConfirmed) {
    // A path below the defaults file: creating it turns defaults.json into a folder with something
    // in it, which a file cannot replace. The file itself has to be removed first, or the folder
    // could not be made.
    const auto blocker = dir / "defaults.json" / "blocker";
    std::filesystem::remove(dir / "defaults.json");
    std::filesystem::create_directories(blocker);
    // Exists before the changes, so that it is there to take over what the failed saves leave
    // unsaved.
    SettingsWriteBehind writer(settings, clock, queue);

    const std::string heat = text(service().setHeatProtection(44, 7));
    // The code is -32603 here, where a refused value gives -32602: the request was valid and the
    // storing failed.
    EXPECT_TRUE(heat.starts_with("-32603 The new heat protection took effect but could not be saved (")) << heat;
    EXPECT_NE(heat.find("if Pelmox quits before it can, the change is lost."), std::string::npos) << heat;
    const std::string rules = setRules({calendarRule(1)});
    EXPECT_TRUE(rules.starts_with("-32603 The new smart top-off rules took effect but could not be saved")) << rules;
    EXPECT_EQ(settings.settings.get().heatProtectionThresholdC, 44) << "in effect meanwhile";

    std::filesystem::remove_all(dir / "defaults.json");
    // Waits for the longest retry delay, so the next attempt falls within it however far the delay
    // has grown by then.
    run(SettingsWriteBehind::maxRetryDelay, std::chrono::seconds(1));
    SettingsManager reloaded(defaults);
    EXPECT_EQ(reloaded.settings.get().heatProtectionThresholdC, 44);
    EXPECT_EQ(reloaded.settings.get().heatProtectionHysteresisC, 7);
    EXPECT_EQ(reloaded.settings.get().smartTopOffRules, std::vector<TopOffRule>{calendarRule(1)});
    // The late save must also clear the mark, or the settings would still count as unsaved.
    EXPECT_FALSE(settings.hasUnsavedChanges());
}

}  // namespace
}  // namespace pelmox::test
