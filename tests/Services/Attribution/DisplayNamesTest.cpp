/*
 * Checks how agent ids and process names become the names shown to a user. The registry tests
 * cover id lookup, which of two related agents should be credited, and maps re-keyed from id to
 * display name; the label test runs a table of names through a single function. No test depends on
 * another, as they share no fixture.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Services/Attribution/AIAgentRegistry.h"
#include "Services/Attribution/ProcessDisplayName.h"

namespace pelmox {
namespace {

TEST(AIAgentRegistryTest, IdsAreUniqueAndNamesKnown) {
    std::set<std::string> ids;
    // The set drops repeats, so the number below counts distinct ids and has to change when an
    // agent is added or removed.
    for (const auto& agent : AIAgentRegistry::agents()) ids.insert(agent.id);
    EXPECT_EQ(ids.size(), 14u);
    EXPECT_EQ(AIAgentRegistry::agents().front().id, "claude-code");
    EXPECT_EQ(AIAgentRegistry::agents().back().id, "mlx");
    EXPECT_EQ(AIAgentRegistry::displayName("mlx"), "MLX");
    EXPECT_EQ(AIAgentRegistry::displayName("lm-studio"), "LM Studio");
    // An id the registry does not know comes back unchanged, so it can still be shown.
    EXPECT_EQ(AIAgentRegistry::displayName("retired-agent"), "retired-agent");
}

TEST(AIAgentRegistryTest, OnlyOwnersOfAnEmbeddedRuntimeArePreferred) {
    EXPECT_TRUE(AIAgentRegistry::canHaveOwningAncestor("llama-cpp"));
    EXPECT_FALSE(AIAgentRegistry::canHaveOwningAncestor("ollama"));
    // The possible owner comes first, the runtime it embeds second.
    EXPECT_TRUE(AIAgentRegistry::prefersOwningAncestor("ollama", "llama-cpp"));
    EXPECT_TRUE(AIAgentRegistry::prefersOwningAncestor("lm-studio", "llama-cpp"));
    EXPECT_FALSE(AIAgentRegistry::prefersOwningAncestor("claude-code", "llama-cpp"));
    EXPECT_FALSE(AIAgentRegistry::prefersOwningAncestor("ollama", "mlx"));
}

TEST(AIAgentRegistryTest, DisplayKeyedKeepsValuesAndTheFirstOfTwoEqualNames) {
    EXPECT_TRUE(AIAgentRegistry::displayKeyed(std::map<std::string, TrackedEnergySummary>{}).empty());
    TrackedEnergySummary claude;
    claude.identifier = "claude-code";
    claude.energyWh = 1.5;
    const auto keyed = AIAgentRegistry::displayKeyed(
        std::map<std::string, TrackedEnergySummary>{{"claude-code", claude}});
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_EQ(keyed.at("Claude Code"), claude);

    // "Claude Code" as a stored id collides with the display name of "claude-code".
    const WallTime t{};
    // Uppercase "C" sorts before lowercase "c", so in key order the stored id comes first and its
    // 1.0 stays, while the 2.0 is dropped.
    const EnergySeries series{{"Claude Code", {{t, 1.0}}}, {"claude-code", {{t, 2.0}}}};
    const auto byName = AIAgentRegistry::displayKeyed(series);
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName.at("Claude Code").front().second, 1.0);
}

TEST(ProcessDisplayNameTest, Labels) {
    struct Case {
        const char* name;
        const char* label;
    };
    // The name is split only where text stands before " Helper", and only round brackets give a
    // role: " Helper" and "Foo Helper [x]" stay whole. Known names match by case, so "claude" is
    // translated and "Claude" is not.
    const Case cases[] = {
        {"Foo Helper (Renderer)", "Foo \u2014 Renderer"},
        {"Code Helper (Plugin)", "Visual Studio Code \u2014 Plugin"},
        {"Foo Helper", "Foo \u2014 Helper"},
        {"Helper", "Helper"},
        {" Helper", " Helper"},
        {"Foo Helper [x]", "Foo Helper [x]"},
        {"com.apple.WebKit.GPU", "WebKit \u2014 GPU"},
        {"claude", "Claude Code"},
        {"Claude", "Claude"},
        {"firefox", "firefox"},
        {"", ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ProcessDisplayName::label(row.name), row.label) << row.name;
    }
}

}  // namespace
}  // namespace pelmox
