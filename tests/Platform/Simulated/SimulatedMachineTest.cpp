/*
 * Checks what the machine file's readers refuse and how they say so. Values are tested by putting
 * one bad number at a time into an otherwise accepted document and looking for the key and range
 * in the error. Raw text is tested separately, through parseDocument, for depth, size and syntax.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Simulated/SimulatedMachine.h"

namespace pelmox {
namespace {

using nlohmann::json;

// The message of the error fromJson gives for `document`, empty when it is accepted.
std::string refusal(const json& document) {
    // Only std::invalid_argument counts as a refusal. An exception of another type leaves this
    // helper and fails the calling test.
    try {
        SimulatedMachine::fromJson(document, VirtualClock::defaultWallStart());
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return {};
}

// Absurd numbers a person might type are refused with the key and the range, instead of ending
// up in the readings and the history.
TEST(SimulatedMachineTest, EveryNumberOfTheMachineFileIsRangeChecked) {
    struct Row {
        json::json_pointer key;
        json value;
        const char* message;
    };
    // Some rows depend on the rest of the built-in machine, not on a fixed range: a dailyMinSoc of
    // 80 lies within 0...100 but is above that machine's dailyMaxSoc. The messages may be just the
    // start of the full text, as they are searched for, not compared.
    const Row rows[] = {
        {"/battery/temperature_C"_json_pointer, 1e308, "\"battery.temperature_C\" must be in -40...100"},
        {"/battery/temperature_C"_json_pointer, -300, "\"battery.temperature_C\" must be in -40...100"},
        {"/battery/designCapacity_mAh"_json_pointer, 1, "\"battery.designCapacity_mAh\" must be in 100...100000"},
        {"/battery/nominalCapacity_mAh"_json_pointer, 20000,
         "\"battery.nominalCapacity_mAh\" must be in 1...10294 (at most 120 %"},
        {"/battery/dailyMinSoc"_json_pointer, -5, "\"battery.dailyMinSoc\" must be in 0...100"},
        {"/battery/dailyMaxSoc"_json_pointer, 1000, "\"battery.dailyMaxSoc\" must be in 0...100"},
        {"/battery/dailyMinSoc"_json_pointer, 80, "\"battery.dailyMinSoc\" must not exceed"},
        {"/battery/cycleProgress_mAh"_json_pointer, 1e300,
         "\"battery.cycleProgress_mAh\" must be at least 0 and below \"battery.designCapacity_mAh\""},
        {"/battery/cycleCount"_json_pointer, -1, "\"battery.cycleCount\" must be in 0...100000"},
        {"/battery/designCycleCount"_json_pointer, 0, "\"battery.designCycleCount\" must be in 1...100000"},
        {"/battery/socDay"_json_pointer, -3, "\"battery.socDay\" must be in 0...1000000"},
        {"/battery/lifetime/maxTemperature_C"_json_pointer, 500,
         "\"battery.lifetime.maxTemperature_C\" must be in -40...100"},
        {"/battery/lifetime/minPackVoltage_mV"_json_pointer, -1,
         "\"battery.lifetime.minPackVoltage_mV\" must be in 0...100000"},
        {"/adapter/vendorID"_json_pointer, 70000, "\"adapter.vendorID\" must be in 0...65535"},
        {"/adapter/pdSpecRevision"_json_pointer, 9, "\"adapter.pdSpecRevision\" must be in 1...3"},
        {"/adapter/port"_json_pointer, 9, "\"adapter.port\" must be in 1...4"},
        {"/loadWatts"_json_pointer, 1e9, "\"loadWatts\" must be in 0...1000"},
        // Past 2262 the clock's nanoseconds overflow; 2100 is the last time a file may name.
        {"/updatedAt"_json_pointer, 9e10, "\"updatedAt\" must be seconds since 1970, up to 4102444800"},
        {"/updatedAt"_json_pointer, 4102444801.0, "\"updatedAt\" must be seconds since 1970"},
        {"/updatedAt"_json_pointer, -9e10, "\"updatedAt\" must be seconds since 1970"},
    };
    // The unchanged document has to pass first; otherwise a row could be refused for a reason
    // other than its own value.
    const json good = SimulatedMachine::defaults(VirtualClock::defaultWallStart()).toJson();
    ASSERT_EQ(refusal(good), "");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key.to_string() + " = " + row.value.dump());
        // A fresh copy for each row keeps an earlier bad value from causing the refusal.
        json document = good;
        document[row.key] = row.value;
        EXPECT_NE(refusal(document).find(row.message), std::string::npos) << refusal(document);
    }
}

TEST(SimulatedMachineTest, DeeplyNestedOrHugeTextIsRefusedBeforeItIsCopied) {
    // About 400,000 bytes, well under the size limit, so only the nesting can get this text
    // refused.
    const std::string deep = "{\"x\": " + std::string(200'000, '[') + std::string(200'000, ']') + "}";
    // The string alone is as long as the limit, so the quotes, key and braces around it push the
    // text over.
    const std::string huge = "{\"x\": \"" + std::string(SimulatedMachine::maxFileBytes, 'a') + "\"}";
    const std::pair<std::string, const char*> rows[] = {
        {deep, "nested deeper than 64 levels"},
        {huge, "larger than 1048576 bytes"},
        {"{\"adapter\": {\"connected\": fals}}", "parse error"},
    };
    for (const auto& [text, message] : rows) {
        SCOPED_TRACE(message);
        try {
            SimulatedMachine::parseDocument(text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            // The syntax error must arrive as std::invalid_argument too. The JSON library's own
            // parse_error is not derived from it and would pass this handler by.
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    // Forty arrays inside one object make 41 levels, below the limit of 64, so unknown but
    // moderately nested members are still accepted.
    const std::string nested = "{\"keptForLaterVersions\": " + std::string(40, '[') + std::string(40, ']') + "}";
    EXPECT_NO_THROW(SimulatedMachine::parseDocument(nested));
}

}  // namespace
}  // namespace pelmox
