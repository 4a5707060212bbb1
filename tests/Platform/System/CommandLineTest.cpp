/*
 * Checks how a small option parser splits arguments into options, values and words, and what it
 * prints when it ends the program instead. An empty result from parse() means carry on; a number
 * is the exit status, with help and version on the first stream and errors on the second.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PelmoxVersion.h"
#include "Platform/System/CommandLine.h"

namespace pelmox {
namespace {

// Given to the parser and also used as the expected output, so the checks follow a change of
// wording.
const std::string usage = "usage: tool [--config FILE] [--quiet] [WORD]...\n";

// The flag beside each option says whether it takes a value. Every case gets a new object, so no
// case sees what an earlier one parsed.
CommandLine tool() { return CommandLine("tool", usage, {{"config", true}, {"quiet", false}}); }

TEST(CommandLineTest, ReadsOptionsValuesAndWords) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> config;
        bool quiet;
        std::vector<std::string> words;
    } cases[] = {
        {{}, std::nullopt, false, {}},
        {{"--config", "a.json", "show"}, "a.json", false, {"show"}},
        {{"--config=b.json", "--quiet"}, "b.json", true, {}},
        {{"--config", "a", "--config", "b"}, "b", false, {}},  // the last one counts
        {{"x", "--", "--quiet", "-"}, std::nullopt, false, {"x", "--quiet", "-"}},
        {{"-"}, std::nullopt, false, {"-"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.arguments));
        // Cases worth knowing: the last of two --config values wins, a lone "-" is a word, and
        // after "--" even --quiet is one.
        CommandLine line = tool();
        std::ostringstream out, err;
        EXPECT_EQ(line.parse(row.arguments, out, err), std::nullopt) << err.str();
        EXPECT_EQ(line.value("config"), row.config);
        EXPECT_EQ(line.has("quiet"), row.quiet);
        EXPECT_EQ(line.positional(), row.words);
        // A successful parse must be silent on both streams.
        EXPECT_EQ(out.str() + err.str(), "");
    }
}

TEST(CommandLineTest, HelpAndVersionGoToStandardOutputAndUsageErrorsToStandardError) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--bogus", "--help"}, 0, usage, ""},
        {{"--version"}, 0, std::string("tool ") + PELMOX_PROJECT_VERSION + "\n", ""},
        {{"--bogus"}, exitUsageError, "", "tool: unknown option --bogus\n" + usage},
        {{"-x"}, exitUsageError, "", "tool: unknown option -x\n" + usage},
        {{"--config"}, exitUsageError, "", "tool: --config needs a value\n" + usage},
        {{"--quiet=yes"}, exitUsageError, "", "tool: --quiet takes no value\n" + usage},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.arguments));
        CommandLine line = tool();
        std::ostringstream out, err;
        // Help wins over a usage error even when the unknown option comes first: --bogus --help
        // exits with 0 and prints nothing to the error stream.
        EXPECT_EQ(line.parse(row.arguments, out, err), row.status);
        EXPECT_EQ(out.str(), row.out);
        EXPECT_EQ(err.str(), row.err);
    }
    // Words after "--" are never options.
    std::ostringstream out;
    EXPECT_EQ(CommandLine::answerHelpOrVersion({"--", "--help"}, "tool", usage, out), std::nullopt);
}

}  // namespace
}  // namespace pelmox
