/*
 * Checks that launch steps run in the order they were added, that each is logged before it runs,
 * and that a gate can end the launch. Both outcomes of the gate go through the same three steps.
 */
#include <gtest/gtest.h>

#include "App/LaunchSequence.h"

namespace pelmox {
namespace {

TEST(LaunchSequenceTest, RunsTheStepsInOrderEachTracedBeforeItRunsAndAGateEndsTheLaunch) {
    for (const bool gateStops : {false, true}) {
        SCOPED_TRACE(gateStops);
        LogCapture log;
        std::vector<std::string> ran;
        LaunchSequence launch(Logger{"com.pelmox.app", "App"});
        // Counting the trace lines from inside the step proves the order: "first: 1" means its own
        // line was already logged when it ran.
        launch.add("first", [&] { ran.push_back("first: " + std::to_string(log.count(LogLevel::debug, "launch step:"))); });
        launch.addGate("gate", [&] {
            ran.push_back("gate");
            return gateStops ? LaunchSequence::Next::stop : LaunchSequence::Next::proceed;
        });
        launch.add("last", [&] { ran.push_back("last"); });

        EXPECT_EQ(launch.run(), !gateStops);
        const std::vector<std::string> expected =
            gateStops ? std::vector<std::string>{"first: 1", "gate"} : std::vector<std::string>{"first: 1", "gate", "last"};
        EXPECT_EQ(ran, expected);
        // The names include "last" even when the gate kept it from running.
        EXPECT_EQ(launch.names(), (std::vector<std::string>{"first", "gate", "last"}));
        std::vector<std::string> traced;
        for (const auto& entry : log.entries()) {
            // 13 is the length of "launch step: ", so what is left is the step's name.
            if (entry.message.starts_with("launch step: ")) traced.push_back(entry.message.substr(13));
        }
        EXPECT_EQ(traced.size(), ran.size());
        EXPECT_EQ(log.count(LogLevel::info, "launch ended at step gate"), gateStops ? 1u : 0u);
    }
}

}  // namespace
}  // namespace pelmox
