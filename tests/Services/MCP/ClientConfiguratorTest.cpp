/*
 * Checks how the bridge's server entry gets into and out of the configuration files of four
 * assistants, three kept as JSON and one as TOML. The fixture gives a test its own temporary home
 * and a stand-alone bridge file; the test seeds a configuration file, calls the configurator, then
 * compares the outcome or error, the text on disk, the permissions and the backup. Tests that need
 * another bridge path or configuration folder build their own configurator on the same home. The
 * last group of checks below the fixture's Codex tests calls the TOML text functions directly,
 * with no files, since the configurator's results for Codex depend on that text editing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Platform/Files/AtomicFile.h"
#include "Services/MCP/CodexConfigText.h"
#include "Services/MCP/MCPClientConfigurator.h"
#include "Support/TempDir.h"

namespace pelmox::test {
namespace {

using Client = MCPClientConfigurator::Client;
using Status = MCPClientConfigurator::Outcome::Status;
using Kind = MCPClientConfigurator::ConfiguratorError::Kind;
namespace fs = std::filesystem;

// Masks off the file type and keeps the permission bits together with setuid, setgid and sticky.
// stat() follows symlinks, so a link yields its target's mode. A failed stat() records a test
// failure and yields 0, because the struct starts zeroed.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Holds one temporary tree for each test. The constructor makes the bridge and its folder but not
// the home folder, and some tests rely on that: they assert that home still doesn't exist after a
// call that must write nothing.
class ClientConfiguratorTest : public ::testing::Test {
protected:
    ClientConfiguratorTest() {
        fs::create_directories(dir / "opt/Pelmox");
        // The result is false on success. EXPECT is needed here because gtest's ASSERT macros
        // return from the function, which a constructor doesn't allow.
        EXPECT_FALSE(writeFileAtomically(bridge, "#!/bin/sh\n", 0755));
    }

    // Creates the missing parent folders, then writes the text with the given mode. A failing
    // ASSERT leaves only this helper, not the test that called it.
    void put(const fs::path& file, const std::string& text, mode_t mode = 0644) {
        fs::create_directories(file.parent_path());
        ASSERT_FALSE(writeFileAtomically(file, text, mode));
    }
    // An unreadable or absent file reads as "(none)", so a comparison fails with a visible value
    // instead of an exception.
    std::string text(const fs::path& file) const { return readWholeFile(file).value_or("(none)"); }
    // The last argument turns parse exceptions off: malformed text, "(none)" included, becomes a
    // discarded value that equals no expected object. Objects compare without regard to member
    // order, so tests that care about order search the text instead.
    nlohmann::json json(const fs::path& file) const { return nlohmann::json::parse(text(file), nullptr, false); }

    // What configure() throws, or the outcome when it throws nothing.
    std::optional<MCPClientConfigurator::ConfiguratorError> failure(Client client) const {
        // Only the configurator's own error type is caught. Another exception leaves the helper
        // and fails the test.
        try {
            configurator.configure(client);
        } catch (const MCPClientConfigurator::ConfiguratorError& error) {
            return error;
        }
        // An empty optional means that configure() returned normally; its outcome is dropped.
        return std::nullopt;
    }

    // Must stay the first member: the paths below are built from it and the configurator from
    // those paths, in order of declaration.
    TempDir dir;
    fs::path home = dir / "home/ann";
    fs::path bridge = dir / "opt/Pelmox/pelmox-mcp";
    MCPClientConfigurator configurator{home, bridge};
};

// Neither the home folder nor the file exists at the start, so this covers making the folders, the
// mode of a new file and its layout.
TEST_F(ClientConfiguratorTest, ClaudeDesktopWithoutFolderIsCreated) {
    const auto outcome = configurator.configure(Client::claudeDesktop);
    EXPECT_EQ(outcome.status, Status::created);
    EXPECT_EQ(outcome.displayPath, "~/.config/Claude/claude_desktop_config.json");
    const auto file = configurator.configFileURL(Client::claudeDesktop);
    // Equality of the whole document also shows that this client's entry has no "type" member,
    // unlike the one written for Claude Code.
    EXPECT_EQ(json(file), nlohmann::json::parse(R"({"mcpServers":{"pelmox":{"command":")" + bridge.string() + R"("}}})"));
    EXPECT_EQ(modeOf(file), 0600u);
    // There was no earlier file, so there is nothing to back up.
    EXPECT_FALSE(fs::exists(file.string() + ".pelmox-backup"));
    // Pretty-printed, slashes as they are.
    EXPECT_NE(text(file).find("\n    \"pelmox\": {\n      \"command\": \"" + bridge.string() + "\""), std::string::npos);
}

// The seeded members are deliberately out of alphabetical order ("zeta" first, "b" before "a"), so
// a writer that sorts keys would fail the position checks below.
TEST_F(ClientConfiguratorTest, MergeKeepsEveryOtherMemberInItsPlaceAndBacksUp) {
    const auto file = configurator.configFileURL(Client::claudeCode);
    const std::string before =
        R"({"zeta":1,"projects":{"/w":{"b":[1,2.5,"x/y"],"a":null}},"mcpServers":{"other":{"command":"o","args":["-v"]},)"
        R"("pelmox":{"command":"old","args":["--stale"]}},"alpha":true})";
    put(file, before, 0640);

    const auto outcome = configurator.configure(Client::claudeCode);
    EXPECT_EQ(outcome.status, Status::updated);
    EXPECT_EQ(outcome.displayPath, "~/.claude.json");
    // Starts from the seeded document and changes only our entry, so a member lost or altered
    // elsewhere breaks the equality.
    auto expected = nlohmann::json::parse(before);
    // The members Pelmox writes are set; the entry's others (here its arguments) stay.
    expected["mcpServers"]["pelmox"] = {{"type", "stdio"}, {"command", bridge.string()}, {"args", {"--stale"}}};
    EXPECT_EQ(json(file), expected);
    // Every member where the file had it, ours replaced in its place.
    const std::string written = text(file);
    EXPECT_LT(written.find("\"zeta\""), written.find("\"projects\""));
    EXPECT_LT(written.find("\"projects\""), written.find("\"mcpServers\""));
    EXPECT_LT(written.find("\"mcpServers\""), written.find("\"alpha\""));
    EXPECT_LT(written.find("\"b\""), written.find("\"a\""));
    EXPECT_LT(written.find("\"other\""), written.find("\"pelmox\""));
    // The search starts at our entry because the other server has "command" and "args" too.
    // Members the entry already had keep their order, while the newly added "type" comes after
    // them.
    const auto ours = written.find("\"pelmox\"");
    EXPECT_LT(written.find("\"command\"", ours), written.find("\"args\"", ours));
    EXPECT_LT(written.find("\"args\"", ours), written.find("\"type\": \"stdio\"", ours));
    // The backup is compared as text, not as parsed JSON: it must be the one-line original, not a
    // reformatted copy.
    EXPECT_EQ(text(file.string() + ".pelmox-backup"), before);
    // An existing file keeps its own mode, here 0640, and the backup takes the same one; 0600
    // applies to a file that is created.
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(modeOf(file.string() + ".pelmox-backup"), 0640u);

    // A second run rewrites again; the backup still holds the file as it was before the first.
    EXPECT_EQ(configurator.configure(Client::claudeCode).status, Status::updated);
    EXPECT_EQ(text(file.string() + ".pelmox-backup"), before);
}

// The assistant's own numbers come back exactly as it wrote them: integers wider than 64 bits
// (identifiers, timestamps in nanoseconds) and decimals in their own form.
TEST_F(ClientConfiguratorTest, NumbersAreWrittenBackAsTheyStood) {
    const auto file = configurator.configFileURL(Client::claudeCode);
    // The first value fits no 64-bit integer; the next two are the largest unsigned and smallest
    // signed ones. The decimals would change spelling on a trip through a double: 1.50 would come
    // back as 1.5, for example.
    const std::vector<std::string> numbers = {"123456789012345678901234567890", "18446744073709551615",
                                              "-9223372036854775808", "1.50", "1e3", "-0.0", "2.5E-7", "7"};
    std::string before = R"({"n":[)";
    for (std::size_t i = 0; i < numbers.size(); ++i) before += (i > 0 ? "," : "") + numbers[i];
    before += R"(],"deep":{"x":99999999999999999999},"mcpServers":{}})";
    put(file, before);

    ASSERT_EQ(configurator.configure(Client::claudeCode).status, Status::updated);
    std::string written = text(file);
    // Four spaces are two indentation levels, the array inside the top object, with one number on
    // each line.
    for (const auto& number : numbers) EXPECT_NE(written.find("\n    " + number), std::string::npos) << number;
    // "x" is the only member of its object, so the line ends right after the digits, without a
    // comma.
    EXPECT_NE(written.find("\"x\": 99999999999999999999\n"), std::string::npos);

    // Removal reads and rewrites the document once more, so the numbers must survive this pass as
    // well. The returned list names the clients whose entry was taken out.
    EXPECT_EQ(configurator.removeAllClientConfigs(), std::vector{Client::claudeCode});
    written = text(file);
    for (const auto& number : numbers) EXPECT_NE(written.find("\n    " + number), std::string::npos) << number;
    EXPECT_EQ(written.find("pelmox"), std::string::npos);
}

// Each input must be refused before anything is written, which is why the backup is checked along
// with the file. A file holding only blanks counts as invalid, whereas one of zero length is
// accepted as an empty object.
TEST_F(ClientConfiguratorTest, UnusableJSONFilesAreLeftUntouched) {
    struct Case {
        const char* name;
        std::string contents;
        Kind kind;
    };
    const Case cases[] = {
        {"top-level array", R"([{"mcpServers":{}}])", Kind::parseFailed},
        {"not JSON", "{\"a\": 1,", Kind::parseFailed},
        {"blank but not empty", " \n", Kind::parseFailed},
        {"invalid UTF-8", "{\"a\": \"\xff\"}", Kind::parseFailed},
    };
    const auto file = configurator.configFileURL(Client::cursor);
    // The cases share one path. That works because a refused call leaves no backup behind that
    // could mislead the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(file, c.contents);
        const auto error = failure(Client::cursor);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        // The message names the file without its folder and reads the same for a wrong top-level
        // type, broken syntax and bad UTF-8.
        EXPECT_STREQ(error->what(),
                     "Couldn't read mcp.json \u2014 it isn't valid. Configure it by hand using the snippet above.");
        EXPECT_EQ(text(file), c.contents);
        EXPECT_FALSE(fs::exists(file.string() + ".pelmox-backup"));
    }
}

TEST_F(ClientConfiguratorTest, UnreadableFileIsAnErrorAndLeftUntouched) {
    // Permission bits don't stop root from reading, so the expected error would never come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const auto file = configurator.configFileURL(Client::cursor);
    // Mode 0200 lets the owner write but not read. The configurator must report the failed read
    // rather than treat the file as missing and overwrite it.
    put(file, R"({"keep":1})", 0200);
    const auto error = failure(Client::cursor);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::readFailed);
    EXPECT_STREQ(error->what(), "Couldn't read mcp.json: Permission denied");
    ::chmod(file.c_str(), 0600);
    // This comparison needs the read permission given back just above; under 0200 text() would
    // return "(none)".
    EXPECT_EQ(text(file), R"({"keep":1})");
}

// The status is updated, not created, because the file existed even though it held nothing.
TEST_F(ClientConfiguratorTest, EmptyFileIsAnEmptyObject) {
    const auto file = configurator.configFileURL(Client::cursor);
    put(file, "");
    EXPECT_EQ(configurator.configure(Client::cursor).status, Status::updated);
    EXPECT_EQ(json(file)["mcpServers"]["pelmox"]["command"], bridge.string());
}

// Many people keep their settings in another folder and link to them. Renaming a new file over the
// link would replace it and leave the real file stale, so both the link and the target's contents
// are checked after each operation.
TEST_F(ClientConfiguratorTest, ASymlinkedConfigIsWrittenThroughToItsTarget) {
    const auto real = dir / "dotfiles/claude.json";
    put(real, R"({"theme":"dark"})", 0600);
    // The link is made directly rather than through put(), so its parent folder has to be created
    // here.
    fs::create_directories(home);
    fs::create_symlink(real, home / ".claude.json");

    EXPECT_EQ(configurator.configure(Client::claudeCode).status, Status::updated);
    EXPECT_TRUE(fs::is_symlink(home / ".claude.json"));
    EXPECT_EQ(json(real)["theme"], "dark");
    EXPECT_EQ(json(real)["mcpServers"]["pelmox"]["type"], "stdio");
    // The backup lies beside the link in the home folder, not beside the target, and holds the
    // target's earlier text.
    EXPECT_EQ(text(home / ".claude.json.pelmox-backup"), R"({"theme":"dark"})");

    EXPECT_EQ(configurator.removeAllClientConfigs(), std::vector{Client::claudeCode});
    EXPECT_TRUE(fs::is_symlink(home / ".claude.json"));
    // Removal takes out the entry but leaves the "mcpServers" object it had added, now empty.
    EXPECT_EQ(json(real), nlohmann::json::parse(R"({"theme":"dark","mcpServers":{}})"));
}

TEST_F(ClientConfiguratorTest, MissingBridgeWritesNothing) {
    MCPClientConfigurator withoutBridge(home, dir / "nowhere/pelmox-mcp");
    // The bridge is checked ahead of any writing for each client, so even the home folder must
    // still be absent after the loop.
    for (const Client client : MCPClientConfigurator::allClients) {
        try {
            withoutBridge.configure(client);
            ADD_FAILURE() << "no error";
        } catch (const MCPClientConfigurator::ConfiguratorError& error) {
            EXPECT_EQ(error.kind(), Kind::bridgeMissing);
        }
    }
    EXPECT_FALSE(fs::exists(home));
}

TEST_F(ClientConfiguratorTest, CodexTableIsAppendedOnceAfterABlankLine) {
    const auto file = configurator.configFileURL(Client::codexCLI);
    // The seeded line has no line end. The append must first finish that line, then add a blank
    // one, which gives the two line breaks before the header.
    put(file, "model = \"o3\"", 0600);
    const auto outcome = configurator.configure(Client::codexCLI);
    // The parentheses keep the macro from splitting the braced initializer at its comma.
    EXPECT_EQ(outcome, (MCPClientConfigurator::Outcome{Status::updated, "~/.codex/config.toml"}));
    EXPECT_EQ(text(file), "model = \"o3\"\n\n[mcp_servers.pelmox]\ncommand = \"" + bridge.string() + "\"\n");
    EXPECT_EQ(text(file.string() + ".pelmox-backup"), "model = \"o3\"");

    const std::string written = text(file);
    // A second run reports alreadyPresent and leaves the text alone, while the JSON clients
    // rewrite their file and report updated.
    EXPECT_EQ(configurator.configure(Client::codexCLI).status, Status::alreadyPresent);
    EXPECT_EQ(text(file), written);

    // With the file gone the table starts on the first line: the separating blank line belongs
    // only after existing text.
    fs::remove(file);
    EXPECT_EQ(configurator.configure(Client::codexCLI).status, Status::created);
    EXPECT_EQ(text(file), "[mcp_servers.pelmox]\ncommand = \"" + bridge.string() + "\"\n");
}

TEST_F(ClientConfiguratorTest, CodexTableSpelledAnotherWayIsFoundAndNotAddedTwice) {
    const auto file = configurator.configFileURL(Client::codexCLI);
    // A quoted header with a comment, an inline table and a dotted key all define the same table.
    // Adding a second one would define it twice, which TOML forbids.
    for (const std::string before : {"[ mcp_servers.\"pelmox\" ] # mine\ncommand = \"/x\"\n",
                                     "[mcp_servers]\npelmox = { command = \"/x\" }\n",
                                     "mcp_servers.pelmox.command = \"/x\"\n"}) {
        SCOPED_TRACE(before);
        put(file, before);
        // Presence alone decides: the command "/x" differs from this bridge's path, yet the file
        // stays as it is.
        EXPECT_EQ(configurator.configure(Client::codexCLI).status, Status::alreadyPresent);
        EXPECT_EQ(text(file), before);
        EXPECT_EQ(configurator.removeAllClientConfigs(), std::vector{Client::codexCLI});
        // The result is an optional, so comparing it with false also demands that the remaining
        // text is still valid TOML; invalid text would give an empty optional.
        EXPECT_EQ(CodexConfigText::hasPelmoxTable(text(file)), false) << text(file);
    }
}

TEST_F(ClientConfiguratorTest, CodexFilesThatCannotTakeTheTableAreLeftUntouched) {
    const auto file = configurator.configFileURL(Client::codexCLI);
    // The first text has an unclosed string. The second is valid, but an inline table is closed
    // once written and no later header can add to it, hence the separate error kind.
    const struct {
        std::string contents;
        Kind kind;
    } cases[] = {
        {"model = \"o3\n", Kind::parseFailed},
        {"mcp_servers = { other = { command = \"o\" } }\n", Kind::cannotExtend},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        put(file, c.contents);
        const auto error = failure(Client::codexCLI);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(text(file), c.contents);
    }
}

TEST_F(ClientConfiguratorTest, CodexFileThatIsNotUTF8IsLeftUntouched) {
    const auto file = configurator.configFileURL(Client::codexCLI);
    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 is no continuation byte, so the string is
    // malformed although its TOML syntax looks right.
    put(file, "name = \"\xc3\x28\"\n");
    const auto error = failure(Client::codexCLI);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::parseFailed);
    EXPECT_EQ(text(file), "name = \"\xc3\x28\"\n");
}

TEST_F(ClientConfiguratorTest, BridgePathWithALineBreakIsRefusedForCodex) {
    // The bridge is really created at this path, so the refusal comes from the line break and not
    // from a missing file.
    const fs::path odd = dir / "odd\nplace/pelmox-mcp";
    fs::create_directories(odd.parent_path());
    ASSERT_FALSE(writeFileAtomically(odd, "", 0755));
    const MCPClientConfigurator withOddBridge(home, odd);
    try {
        withOddBridge.configure(Client::codexCLI);
        ADD_FAILURE() << "no error";
    } catch (const MCPClientConfigurator::ConfiguratorError& error) {
        EXPECT_EQ(error.kind(), Kind::invalidBridgePath);
    }
    EXPECT_FALSE(fs::exists(withOddBridge.configFileURL(Client::codexCLI)));
}

// The answer has three states: true, false, and empty for text that isn't valid TOML, such as an
// unclosed header or a key set twice.
TEST(CodexConfigTextTest, FindsTheTableInEveryTOMLSpelling) {
    struct Case {
        const char* text;
        std::optional<bool> present;
    };
    // A header for the "env" subtable alone doesn't count as the table, while a dotted key below
    // it does. Text in comments or multi-line strings must not count either, so a plain search for
    // the header would give wrong answers.
    const Case cases[] = {
        {"[mcp_servers.pelmox]\n", true},
        {"a = 1\n  [mcp_servers.pelmox]  \r\ncommand = \"x\"", true},
        {"\t[mcp_servers.pelmox]", true},
        {"[mcp_servers.pelmox.env]\nA = \"1\"\n", false},
        {"[mcp_servers.pelmox] # ours\n", true},
        {"[ mcp_servers . pelmox ]\n", true},
        {"[mcp_servers.\"pelmox\"]\n", true},
        {"['mcp_servers'.'pelmox']\ncommand = 'x'\n", true},
        {"[mcp_servers]\npelmox = { command = \"x\" }\n", true},
        {"mcp_servers.pelmox.command = \"x\"\n", true},
        {"[mcp_servers]\npelmox.command = \"x\"\n", true},
        {"mcp_servers = { pelmox = { command = \"x\" } }\n", true},
        {"# [mcp_servers.pelmox]\n", false},
        {"[mcp_servers.pelmoxx]\n", false},
        {"text = \"\"\"\n[mcp_servers.pelmox]\n\"\"\"\n", false},
        {"", false},
        {"[mcp_servers.pelmox\n", std::nullopt},
        {"a = 1\na = 2\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodexConfigText::hasPelmoxTable(c.text), c.present) << c.text;
    }
}

// An empty optional means that there is nothing to write back: no such table, invalid TOML, or one
// inline table shared with other servers. An empty string is a real result, for a file that held
// only our table.
TEST(CodexConfigTextTest, RemovesTheTableAndItsKeyLines) {
    struct Case {
        const char* name;
        const char* before;
        std::optional<std::string> after;
    };
    // The cut runs from the header through the last key, with comments in between, and takes the
    // blank lines that follow. Comments after the last key stay. When the table ends the file, the
    // blank line before it goes too: "a = 1", blank, table becomes just "a = 1". A leftover
    // subtable is also removed, though hasPelmoxTable() reports false for it.
    const Case cases[] = {
        {"followed by a table", "a = 1\n\n[mcp_servers.pelmox]\ncommand = \"x\"\n\n[other]\nb = 2\n",
         "a = 1\n\n[other]\nb = 2\n"},
        {"last table", "a = 1\n\n[mcp_servers.pelmox]\ncommand = \"x\"\n", "a = 1\n"},
        {"comments after its last key stay with what follows",
         "[mcp_servers.pelmox]\ncommand = \"x\"\n\n# the other server, kept for work\n[other]\nb = 2\n",
         "# the other server, kept for work\n[other]\nb = 2\n"},
        {"a comment right below its last key stays",
         "a = 1\n\n[mcp_servers.pelmox]\n# ours\ncommand = \"x\"\n# about [other]\n\n[other]\n",
         "a = 1\n\n# about [other]\n\n[other]\n"},
        {"a last table without a final line end", "a = 1\n[mcp_servers.pelmox]\ncommand = \"x\"", "a = 1\n"},
        {"its subtables go with it", "[mcp_servers.pelmox]\ncommand = \"x\"\n[mcp_servers.pelmox.env]\nA = \"1\"\n", ""},
        {"blank lines before the next header go with the table",
         "a = 1\n\n[mcp_servers.pelmox]\ncommand = \"x\"\n\n\n[other]\n", "a = 1\n\n[other]\n"},
        {"header with spaces", "a = 1\n\n  [mcp_servers.pelmox]  \n\n[other]\n", "a = 1\n\n[other]\n"},
        {"only the table", "[mcp_servers.pelmox]\ncommand = \"x\"\n", ""},
        {"a subtable that outlived its table", "a = 1\n[mcp_servers.pelmox.env]\n", "a = 1\n"},
        {"no table", "a = 1\n[mcp_servers.other]\n", std::nullopt},
        {"header with a comment and spaces", "a = 1\n\n[ mcp_servers . \"pelmox\" ]  # ours\ncommand = \"x\"\n\n[b]\n",
         "a = 1\n\n[b]\n"},
        {"a multi-line array whose lines begin with [",
         "[mcp_servers.pelmox]\ncommand = \"x\"\nargs = [\n  [\"--a\"],\n  [\"--b\"],\n]\n\n[other]\nb = 2\n",
         "[other]\nb = 2\n"},
        {"a multi-line string whose line looks like a header",
         "[mcp_servers.pelmox]\nnote = \"\"\"\n[not a header]\n\"\"\"\n[other]\n", "[other]\n"},
        {"inline table among other servers' lines",
         "[mcp_servers]\na = { command = \"a\" }\npelmox = { command = \"x\", args = [\n  \"-v\",\n] }  # ours\nb = 1\n",
         "[mcp_servers]\na = { command = \"a\" }\nb = 1\n"},
        {"dotted keys, the others' lines kept",
         "[mcp_servers]\npelmox.command = \"x\"\nother.command = \"o\"\npelmox.env.A = \"1\"\n",
         "[mcp_servers]\nother.command = \"o\"\n"},
        {"dotted from the top", "mcp_servers.pelmox.command = \"x\"\nmodel = \"o3\"\n", "model = \"o3\"\n"},
        {"one inline table for all servers: not ours alone",
         "mcp_servers = { pelmox = { command = \"x\" }, other = { command = \"o\" } }\n", std::nullopt},
        {"not TOML", "[mcp_servers.pelmox]\ncommand = \"x\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodexConfigText::withoutPelmoxTable(c.before), c.after);
    }
}

// Appending must leave the assistant a file it reads as before plus our server, or nothing.
TEST(CodexConfigTextTest, TheTableIsAppendedOnlyWhereItExtendsTheFile) {
    const std::string path = "/opt/Pel \"mox\"/pelmox-mcp";
    // The text ends in a comment without a line end. Appended straight on, the header would become
    // part of that comment.
    const auto appended = CodexConfigText::withPelmoxTable("[mcp_servers.other]\ncommand = \"o\" # theirs", path);
    ASSERT_TRUE(appended);
    EXPECT_EQ(*appended, "[mcp_servers.other]\ncommand = \"o\" # theirs\n\n" + CodexConfigText::pelmoxTable(path) + "\n");
    // None of these can take the header: a closed inline table, a number, an array of tables,
    // where it would land inside the last element, and a table that dotted keys have already
    // defined.
    for (const char* text : {"mcp_servers = { other = { command = \"o\" } }\n", "mcp_servers = 5\n",
                             "[[mcp_servers]]\nname = \"x\"\n", "[mcp_servers]\npelmox.env.A = \"1\"\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CodexConfigText::withPelmoxTable(text, path), std::nullopt);
    }
}

TEST(CodexConfigTextTest, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(CodexConfigText::tomlEscape("C:\\Apps\\\"Pel\"mox\tx\x01y\x7f/z"),
              "C:\\\\Apps\\\\\\\"Pel\\\"mox\\tx\\u0001y\\u007F/z");
    // The table comes without a final line end, which withPelmoxTable() adds itself.
    EXPECT_EQ(CodexConfigText::pelmoxTable("/A \"B\"/pelmox-mcp"),
              "[mcp_servers.pelmox]\ncommand = \"/A \\\"B\\\"/pelmox-mcp\"");
}

// The person's file as they keep it: what Pelmox changes is its own entry, and nothing of theirs
// is lost on the way (their first version, their permissions, their line ends, their members, a
// server's settings without a server). "@bridge@" stands for the bridge's path.
TEST_F(ClientConfiguratorTest, APersonsConfigKeepsWhatIsTheirs) {
    enum class Action { configure, configureTwice, remove };
    struct Case {
        const char* name;
        Client client;
        std::string before;
        mode_t mode;
        Action action;
        std::string after;                     // the file afterwards ("@same@": as before)
        std::optional<Kind> error;             // what configure() refused with
        std::optional<std::string> backup;     // the backup afterwards; none: there is none
    };
    const std::string json = R"({"mcpServers":{"other":{"command":"o"}}})";
    // A new entry lists "type" before "command". The text ends without a line end because the
    // input had none; the CRLF JSON case below ends with one and keeps it.
    const std::string jsonAfter =
        "{\n  \"mcpServers\": {\n    \"other\": {\n      \"command\": \"o\"\n    },\n    \"pelmox\": {\n"
        "      \"type\": \"stdio\",\n      \"command\": \"@bridge@\"\n    }\n  }\n}";
    // Read-only files and repeated "mcpServers" members make configure() throw, but removal passes
    // over them without an error. Line ends follow the file, so added lines in a CRLF file get
    // CRLF too.
    const Case cases[] = {
        {"configured twice: the backup is the file before the first", Client::claudeCode, json, 0600,
         Action::configureTwice, jsonAfter, std::nullopt, json},
        {"read-only: refused", Client::cursor, json, 0444, Action::configure, "@same@", Kind::readOnly, std::nullopt},
        {"read-only: left as it is at removal", Client::cursor,
         R"({"mcpServers":{"pelmox":{"command":"x"}}})", 0444, Action::remove, "@same@", std::nullopt, std::nullopt},
        {"TOML with CRLF line ends", Client::codexCLI, "model = \"o3\"\r\n", 0600, Action::configure,
         "model = \"o3\"\r\n\r\n[mcp_servers.pelmox]\r\ncommand = \"@bridge@\"\r\n", std::nullopt,
         "model = \"o3\"\r\n"},
        {"TOML with CRLF line ends: removal", Client::codexCLI,
         "a = 1\r\n\r\n[mcp_servers.pelmox]\r\ncommand = \"x\"\r\n\r\n[b]\r\nc = 2\r\n", 0600, Action::remove,
         "a = 1\r\n\r\n[b]\r\nc = 2\r\n", std::nullopt, std::nullopt},
        {"JSON with CRLF line ends", Client::claudeDesktop, "{\r\n  \"theme\": \"dark\"\r\n}\r\n", 0600,
         Action::configure,
         "{\r\n  \"theme\": \"dark\",\r\n  \"mcpServers\": {\r\n    \"pelmox\": {\r\n      \"command\": \"@bridge@\"\r\n"
         "    }\r\n  }\r\n}\r\n",
         std::nullopt, "{\r\n  \"theme\": \"dark\"\r\n}\r\n"},
        {"removal takes the entry's subtables", Client::codexCLI,
         "[mcp_servers.pelmox]\ncommand = \"x\"\n\n[mcp_servers.pelmox.env]\nA = \"1\"\n\n[other]\nb = 2\n", 0600,
         Action::remove, "[other]\nb = 2\n", std::nullopt, std::nullopt},
        {"an entry's own members stay", Client::claudeDesktop,
         R"({"mcpServers":{"pelmox":{"command":"old","env":{"A":"1"},"disabled":true}}})", 0600, Action::configure,
         "{\n  \"mcpServers\": {\n    \"pelmox\": {\n      \"command\": \"@bridge@\",\n      \"env\": {\n"
         "        \"A\": \"1\"\n      },\n      \"disabled\": true\n    }\n  }\n}",
         std::nullopt, R"({"mcpServers":{"pelmox":{"command":"old","env":{"A":"1"},"disabled":true}}})"},
        {"servers named twice: refused", Client::cursor,
         R"({"mcpServers":{"a":{"command":"a"}},"mcpServers":{"b":{"command":"b"}}})", 0600, Action::configure,
         "@same@", Kind::repeatedMember, std::nullopt},
        {"servers named twice: left as they are at removal", Client::cursor,
         R"({"mcpServers":{"pelmox":{"command":"a"}},"mcpServers":{"pelmox":{"command":"b"}}})", 0600,
         Action::remove, "@same@", std::nullopt, std::nullopt},
    };
    // Works on its own copy of the text. The 8 is the length of "@bridge@"; the loop searches from
    // the start each time and ends because the bridge's path doesn't contain that marker.
    const auto withBridge = [&](std::string text) {
        for (auto at = text.find("@bridge@"); at != std::string::npos; at = text.find("@bridge@")) {
            text.replace(at, 8, bridge.string());
        }
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = configurator.configFileURL(c.client);
        const auto backup = file.string() + ".pelmox-backup";
        // Several cases use the same client, and a backup from an earlier one would be kept as the
        // first version and spoil the comparison.
        fs::remove(backup);
        put(file, c.before, c.mode);

        // Stays empty unless configure() refuses, so cases without an expected error also assert
        // that nothing was thrown.
        std::optional<Kind> refused;
        try {
            if (c.action == Action::remove) {
                configurator.removeAllClientConfigs();
            } else {
                configurator.configure(c.client);
                if (c.action == Action::configureTwice) configurator.configure(c.client);
            }
        } catch (const MCPClientConfigurator::ConfiguratorError& error) {
            refused = error.kind();
        }
        EXPECT_EQ(refused, c.error);
        EXPECT_EQ(text(file), c.after == "@same@" ? c.before : withBridge(c.after));
        EXPECT_EQ(modeOf(file), c.mode);
        // Covers existence and contents in one comparison: a missing backup becomes an empty
        // optional, which differs from a backup that is present but empty.
        EXPECT_EQ(fs::exists(backup) ? std::optional(text(backup)) : std::nullopt, c.backup);
        ::chmod(file.c_str(), 0600);
        // Removal looks at other clients' files as well, so one left here could be changed by a
        // later case.
        fs::remove(file);
    }
}

// Claude Desktop on Linux reads its file from the desktop's configuration folder.
TEST_F(ClientConfiguratorTest, ClaudeDesktopIsConfiguredWhereItReadsItsFileOnLinux) {
    // The third argument takes the place of ~/.config for Claude Desktop.
    const MCPClientConfigurator xdg(home, bridge, dir / "xdg");
    const auto file = dir / "xdg/Claude/claude_desktop_config.json";
    EXPECT_EQ(xdg.configFileURL(Client::claudeDesktop), file);
    // This file lies outside the home folder, so its path is shown in full instead of with "~".
    EXPECT_EQ(xdg.configure(Client::claudeDesktop).displayPath, file.string());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(xdg.manualHint(Client::claudeDesktop),
              "Add to " + file.string() + " (Claude \u25B8 Settings \u25B8 Developer \u25B8 Edit Config):");
    EXPECT_EQ(configurator.manualHint(Client::claudeDesktop),
              "Add to ~/.config/Claude/claude_desktop_config.json (Claude \u25B8 Settings \u25B8 Developer \u25B8 Edit "
              "Config):");
    EXPECT_FALSE(fs::exists(home / "Library"));
}

// Covers three situations at once: files with our entry, a file with only someone else's server,
// and Claude Code with no file at all.
TEST_F(ClientConfiguratorTest, RemovalTakesOnlyOurEntryAndEveryBackup) {
    const auto desktop = configurator.configFileURL(Client::claudeDesktop);
    const auto codex = configurator.configFileURL(Client::codexCLI);
    const auto cursor = configurator.configFileURL(Client::cursor);
    put(desktop, R"({"mcpServers":{"pelmox":{"command":"x"}},"other":1})");
    put(codex, "a = 1\n\n[mcp_servers.pelmox]\ncommand = \"x\"\n");
    put(cursor, R"({"mcpServers":{"someone":{"command":"y"}}})");
    // Cursor has a backup but no entry of ours. The backup must go, yet Cursor must not appear in
    // the returned list, which names only clients that lost an entry.
    put(cursor.string() + ".pelmox-backup", "old");

    EXPECT_EQ(configurator.removeAllClientConfigs(), (std::vector{Client::claudeDesktop, Client::codexCLI}));
    EXPECT_EQ(json(desktop), nlohmann::json::parse(R"({"mcpServers":{},"other":1})"));
    EXPECT_EQ(text(codex), "a = 1\n");
    EXPECT_EQ(json(cursor), nlohmann::json::parse(R"({"mcpServers":{"someone":{"command":"y"}}})"));
    EXPECT_FALSE(fs::exists(cursor.string() + ".pelmox-backup"));
    EXPECT_FALSE(fs::exists(home / ".claude.json"));
}

TEST_F(ClientConfiguratorTest, RemovalWithNoAssistantCreatesNothing) {
    EXPECT_TRUE(configurator.removeAllClientConfigs().empty());
    EXPECT_FALSE(fs::exists(home));
}

TEST_F(ClientConfiguratorTest, ManualSnippetsAndPaths) {
    // Snippets are plain text, so the bridge at this path need not exist. The path mixes a space,
    // both kinds of quote and a backslash to exercise each format's escaping.
    const MCPClientConfigurator odd(home, "/Apps/Ann's \"Pel\\mox\"/pelmox-mcp");
    EXPECT_EQ(odd.manualSnippet(Client::claudeDesktop),
              "{\n  \"mcpServers\": {\n    \"pelmox\": {\n      \"command\": \"/Apps/Ann's \\\"Pel\\\\mox\\\"/pelmox-mcp\"\n"
              "    }\n  }\n}");
    EXPECT_EQ(odd.manualSnippet(Client::cursor), odd.manualSnippet(Client::claudeDesktop));
    // Shell quoting: inside single quotes the backslash and double quotes stand for themselves,
    // and the apostrophe is written by closing the quote, adding \' and opening it again.
    EXPECT_EQ(odd.manualSnippet(Client::claudeCode),
              "claude mcp add pelmox -- '/Apps/Ann'\\''s \"Pel\\mox\"/pelmox-mcp'");
    EXPECT_EQ(odd.manualSnippet(Client::codexCLI),
              "[mcp_servers.pelmox]\ncommand = \"/Apps/Ann's \\\"Pel\\\\mox\\\"/pelmox-mcp\"");

    EXPECT_EQ(configurator.displayPath(configurator.configFileURL(Client::cursor)), "~/.cursor/mcp.json");
    // "home/anna" begins with the same characters as "home/ann" but is another folder. A bare
    // prefix test would shorten it to "~a/x", so the match must end at a path separator.
    EXPECT_EQ(configurator.displayPath(dir / "home/anna/x"), (dir / "home/anna/x").string());
    EXPECT_EQ(MCPClientConfigurator::displayName(Client::codexCLI), "OpenAI Codex CLI");
    EXPECT_EQ(MCPClientConfigurator::id(Client::claudeDesktop), "claudeDesktop");
    EXPECT_EQ(configurator.manualHint(Client::cursor), "Add to ~/.cursor/mcp.json (Cursor \u25B8 Settings \u25B8 MCP):");
}

}  // namespace
}  // namespace pelmox::test
