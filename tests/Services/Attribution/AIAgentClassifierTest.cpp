/*
 * Checks how a process is attributed to an AI agent, using process trees built in a
 * FakeProcessSource. Classification tries the process's own name, then its arguments, then its
 * ancestors, and a pid without an agent is absent from the result. The first tests cover the
 * matching rules and single trees with a fresh classifier. The later ones call one classifier
 * repeatedly and count name reads to show which results are kept and when they are dropped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Services/Attribution/AIAgentClassifier.h"
#include "Services/Attribution/FakeProcessSource.h"

namespace pelmox {
namespace {

using test::FakeProcessSource;

// The pattern has to stand at the start of the name and be followed by its end or by a separator
// such as a hyphen, dot, underscore or space. So "my-claude" fails although it holds the whole
// word, and "claudex" fails because a letter follows.
TEST(AIAgentClassifierTest, PatternsMatchWholeWordsOnly) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"claude", "claude", true},       {"claude-code", "claude", true},
        {"claude.app", "claude", true},   {"claude_x", "claude", true},
        {"claude x", "claude", true},     {"claudex", "claude", false},
        {"clau", "claude", false},        {"my-claude", "claude", false},
        {"lm studio", "lm studio", true}, {"", "claude", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(AIAgentClassifier::matches(row.name, row.pattern), row.matches)
            << row.name << " / " << row.pattern;
    }
}

TEST(AIAgentClassifierTest, OnlyTheFirstNonOptionArgumentCounts) {
    struct Case {
        std::vector<std::string> argv;
        std::optional<std::string> agent;
    };
    // The host in argv[0] is skipped, then arguments that begin with a hyphen. An option's value
    // is not recognised as such: after "-r", "hook.js" is the first non-option argument, so the
    // gemini path behind it is not considered. A directory name does not count either, as the
    // MLX_VLM row shows.
    const Case cases[] = {
        {{"node", "/usr/local/bin/gemini"}, "gemini-cli"},
        {{"node", "--inspect", "/usr/local/bin/gemini"}, "gemini-cli"},
        {{"node", "-r", "hook.js", "/usr/local/bin/gemini"}, std::nullopt},
        {{"python3", "-m", "mlx_lm.server"}, "mlx"},
        {{"python3", "/opt/MLX_VLM/generate.py"}, std::nullopt},
        {{"node", "--inspect", "--trace"}, std::nullopt},
        {{"node"}, std::nullopt},
        {{"node", "Claude"}, "claude-code"},
    };
    for (const auto& row : cases) {
        const auto agent = AIAgentClassifier::matchArgv(row.argv);
        EXPECT_EQ(agent ? std::optional<std::string>(*agent) : std::nullopt, row.agent)
            << row.argv.back();
    }
}

// One process tree per row; the row's pid is classified by a fresh classifier.
struct TreeCase {
    const char* what;
    std::function<void(FakeProcessSource&)> build;
    std::int32_t pid;
    std::optional<std::string> agent;
};

// Adds a line of shells below an existing process; length counts that top process too. chain(s,
// 100, 16) adds 101 to 115, each the child of the one before, which puts 115 fifteen steps below
// 100.
void chain(FakeProcessSource& source, std::int32_t top, int length) {
    for (int i = 1; i < length; ++i) source.add(top + i, "bash", top + i - 1);
}

TEST(AIAgentClassifierTest, ClassifiesByNameArgumentsAndAncestry) {
    const TreeCase cases[] = {
        {"own name", [](auto& s) { s.add(10, "claude"); }, 10, "claude-code"},
        {"name compared lower-cased", [](auto& s) { s.add(10, "Claude.app"); }, 10, "claude-code"},
        {"no whole-word match", [](auto& s) { s.add(10, "claudex"); }, 10, std::nullopt},
        {"executable name",
         [](auto& s) { s.add(10, "MainThread").arguments = {{"/usr/local/bin/aider", "--yes"}}; },
         10, "aider"},
        {"runtime host by script hint",
         [](auto& s) { s.add(10, "node").arguments = {{"node", "/usr/local/bin/gemini"}}; }, 10,
         "gemini-cli"},
        {"python version as host",
         [](auto& s) {
             // The versioned name has to be taken for a Python host, or its arguments would not be
             // searched for a script hint.
             s.add(10, "python3.12").arguments = {{"python3.12", "-m", "mlx_lm.server"}};
         },
         10, "mlx"},
        {"a shell is no runtime host",
         [](auto& s) { s.add(10, "bash").arguments = {{"bash", "/usr/local/bin/gemini"}}; }, 10,
         std::nullopt},
        {"unrelated script: through the parent",
         [](auto& s) {
             // Python is a host but its script matches nothing, so the search goes on to the
             // parent instead of ending here.
             s.add(10, "codex");
             s.add(11, "python3", 10).arguments = {{"python3", "/tmp/build.py"}};
         },
         11, "codex"},
        {"shell under an agent",
         [](auto& s) {
             s.add(10, "codex");
             s.add(11, "zsh", 10);
             s.add(12, "make", 11);
         },
         12, "codex"},
        {"shell without agent ancestors",
         [](auto& s) {
             s.add(10, "sshd");
             s.add(11, "bash", 10);
         },
         11, std::nullopt},
        {"runtime under its owning server",
         [](auto& s) {
             // A model runtime belongs to the server that owns it. The next two rows show the
             // limit: under a terminal, or under an agent that does not own it, the runtime keeps
             // its own name.
             s.add(10, "ollama");
             s.add(11, "llama-server", 10);
         },
         11, "ollama"},
        {"runtime under a terminal",
         [](auto& s) {
             s.add(10, "gnome-terminal-server");
             s.add(11, "bash", 10);
             s.add(12, "llama-server", 11);
         },
         12, "llama-cpp"},
        {"runtime under an agent that does not own it",
         [](auto& s) {
             s.add(10, "claude");
             s.add(11, "llama-server", 10);
         },
         11, "llama-cpp"},
        {"process names before arguments",
         [](auto& s) { s.add(10, "lms").arguments = {{"/usr/bin/codex", "exec"}}; }, 10,
         "lm-studio"},
        {"ancestor at depth 15 counts",
         [](auto& s) {
             s.add(100, "codex");
             chain(s, 100, 16);
         },
         115, "codex"},
        {"deeper than 16 processes ends unattributed",
         [](auto& s) {
             // One shell more than the row above: from 116 up to 100 there are 17 processes, so
             // the walk ends before it reaches codex.
             s.add(100, "codex");
             chain(s, 100, 17);
         },
         116, std::nullopt},
        {"pid 1 is never examined",
         [](auto& s) {
             // Pid 1 carries a matching name on purpose; the missing result shows that the walk
             // stops below it.
             s.add(1, "claude", 0);
             s.add(10, "bash", 1);
         },
         10, std::nullopt},
        {"a cycle of parents ends unattributed",
         [](auto& s) {
             s.add(10, "bash", 11);
             s.add(11, "bash", 10);
         },
         10, std::nullopt},
        {"unreadable process with readable arguments",
         [](auto& s) {
             // With info and name gone, neither a parent nor a name is left to go by, so the
             // executable path in the arguments has to decide.
             auto& process = s.add(10, "x");
             process.info.reset();
             process.name.reset();
             process.arguments = {{"/usr/local/bin/goose"}};
         },
         10, "goose"},
        {"unreadable parent",
         [](auto& s) {
             s.add(10, "codex");
             s.add(11, "bash", 10);
             s.at(10).info.reset();
             s.at(10).name.reset();
         },
         11, std::nullopt},
    };
    for (const auto& row : cases) {
        // A new source and classifier for each row keep cached results from leaking between trees
        // that reuse the same pids.
        auto source = std::make_shared<FakeProcessSource>();
        row.build(*source);
        AIAgentClassifier classifier(source);
        const std::int32_t pids[] = {row.pid};
        const auto result = classifier.classify(pids);
        const auto found = result.find(row.pid);
        EXPECT_EQ(found == result.end() ? std::nullopt : std::optional(found->second), row.agent)
            << row.what;
    }
}

TEST(AIAgentClassifierTest, AttributionLastsForTheLifeOfTheProcess) {
    auto source = std::make_shared<FakeProcessSource>();
    source->add(10, "codex");
    source->add(11, "bash", 10, 5000);
    AIAgentClassifier classifier(source);
    const std::int32_t pids[] = {11};
    ASSERT_EQ(classifier.classify(pids).at(11), "codex");
    // Counting name reads tells a kept result from a repeated walk, since both could return the
    // same agent.
    const int readsAfterFirst = source->nameReads();

    // The parent goes away; the living child keeps its agent without being walked again.
    source->remove(10);
    EXPECT_EQ(classifier.classify(pids).at(11), "codex");
    EXPECT_EQ(source->nameReads(), readsAfterFirst);

    // The pid is reused by an unrelated process: a new start time, a fresh walk.
    source->add(11, "bash", 1, 6000);
    EXPECT_TRUE(classifier.classify(pids).empty());
}

TEST(AIAgentClassifierTest, SiblingsShareOneWalkAndOnlyCandidatesStayCached) {
    auto source = std::make_shared<FakeProcessSource>();
    source->add(10, "goose");
    for (std::int32_t pid = 20; pid < 25; ++pid) source->add(pid, "bash", 10);
    AIAgentClassifier classifier(source);
    const std::int32_t siblings[] = {20, 21, 22, 23, 24};
    const auto result = classifier.classify(siblings);
    EXPECT_EQ(result.size(), 5u);
    // One name read per process: the parent was resolved once for all five.
    EXPECT_EQ(source->nameReads(), 6);

    // A pid left out of a call loses its entry and is resolved again next time.
    const std::int32_t one[] = {20};
    // Leaves out 21 to 24, so their entries are dropped and the next full call has to read names
    // again.
    classifier.classify(one);
    const int before = source->nameReads();
    classifier.classify(siblings);
    EXPECT_GT(source->nameReads(), before);
}

// A build under an agent starts new children all the time: the ancestors a walk passed keep
// their result while later walks pass them, so a new child is read alone.
TEST(AIAgentClassifierTest, NewChildStopsAtAnAncestorWalkedBefore) {
    auto source = std::make_shared<FakeProcessSource>();
    source->add(10, "goose");
    source->add(11, "make", 10);
    source->add(20, "cc", 11);
    AIAgentClassifier classifier(source);
    const std::int32_t first[] = {20};
    ASSERT_EQ(classifier.classify(first).at(20), "goose");
    // The walk read 20, 11 and 10, one name each.
    EXPECT_EQ(source->nameReads(), 3);

    source->add(21, "cc", 11, 2000);
    // Pid 20 is left out of this call, yet the result for its ancestor 11 is still there for the
    // new child to use.
    const std::int32_t next[] = {21};
    ASSERT_EQ(classifier.classify(next).at(21), "goose");
    EXPECT_EQ(source->nameReads(), 4) << "only the new child is read";
}

// A script's shell passed by its busy children's walks, then replaced by the agent through exec:
// same pid, same start time, another program.
TEST(AIAgentClassifierTest, AnAncestorThatExecsAnAgentIsClassifiedAfresh) {
    auto source = std::make_shared<FakeProcessSource>();
    source->add(10, "sh");
    source->add(20, "npm", 10);
    AIAgentClassifier classifier(source);
    const std::int32_t child[] = {20};
    EXPECT_FALSE(classifier.classify(child).contains(20));

    // The first walk left pid 10 with no agent, and its start time stays the same here. The
    // changed program name has to end that result, or both the process and its new child would
    // stay unattributed.
    source->at(10).name = "claude";
    source->at(10).info->comm = "claude";
    source->add(21, "node", 10, 2000);
    const std::int32_t agentAndChild[] = {10, 21};
    const auto attribution = classifier.classify(agentAndChild);
    EXPECT_EQ(attribution.at(10), "claude-code");
    EXPECT_EQ(attribution.at(21), "claude-code");
}

TEST(AIAgentClassifierTest, ProcessWithoutStartTimeIsResolvedEveryCall) {
    auto source = std::make_shared<FakeProcessSource>();
    // Without info there is no start time to tell this process from a later one with the same pid,
    // so a kept result could not be matched to it. The name stays readable and costs one read per
    // call.
    source->add(10, "amp").info.reset();
    AIAgentClassifier classifier(source);
    const std::int32_t pids[] = {10};
    EXPECT_EQ(classifier.classify(pids).at(10), "amp");
    const int reads = source->nameReads();
    EXPECT_EQ(classifier.classify(pids).at(10), "amp");
    EXPECT_EQ(source->nameReads(), reads + 1);
}

}  // namespace
}  // namespace pelmox
