/*
 * Adds, finds and removes the bridge entry in each assistant's configuration file. configure()
 * checks the bridge, picks the path and hands over to mergeJSON() or appendCodexTOML(), which read
 * the file once, run their checks, build the whole new text in memory and only then write it. The
 * bytes from that read also decide the line ends and go along to the write. Adding reports a
 * failure by throwing a ConfiguratorError; removing answers false and goes on with the next
 * client.
 */
#include "Services/MCP/MCPClientConfigurator.h"

#include "Platform/Values/UTF8.h"
#include "Services/MCP/AssistantConfigFile.h"
#include "Services/MCP/CodexConfigText.h"
#include "Services/MCP/ConfigJSONText.h"
#include "Services/MCP/MCPServer.h"

namespace pelmox {
namespace {

using Client = MCPClientConfigurator::Client;
using ConfiguratorError = MCPClientConfigurator::ConfiguratorError;
using Json = ConfigJSONText::Json;

constexpr const char* kServersKey = "mcpServers";
constexpr const char* kServerKey = "pelmox";

struct ClientInfo {
    std::string_view id;
    std::string_view displayName;
    // Under the home folder, or for Claude Desktop under the configuration folder.
    std::string_view relativePath;
    // For Claude Desktop this is only the end of the line: manualHint() puts "Add to " and the
    // actual path in front. The other clients' hints are complete.
    std::string_view manualHint;
};

// The enum value is the index into the table, without a range check, so the rows must stay in the
// order of Client and a new client needs its row at the same position.
const ClientInfo& info(Client client) {
    static const ClientInfo infos[] = {
        {"claudeDesktop", "Claude Desktop", "Claude/claude_desktop_config.json",
         " (Claude \u25B8 Settings \u25B8 Developer \u25B8 Edit Config):"},
        {"claudeCode", "Claude Code", ".claude.json", "Run this once in your terminal:"},
        {"codexCLI", "OpenAI Codex CLI", ".codex/config.toml", "Add to ~/.codex/config.toml:"},
        {"cursor", "Cursor", ".cursor/mcp.json", "Add to ~/.cursor/mcp.json (Cursor \u25B8 Settings \u25B8 MCP):"},
    };
    return infos[static_cast<int>(client)];
}

std::string fileName(const std::filesystem::path& file) { return file.filename().string(); }

// Pretty-printed in the file's own order of members, numbers as written, plain slashes; a text
// that is not UTF-8 throws.
std::string serialized(const Json& root) { return ConfigJSONText::pretty(root); }

// A JSON string literal of `text`; bytes that are not UTF-8 become U+FFFD.
std::string jsonQuoted(const std::string& text) {
    // The replace handler is what keeps this from throwing: by default dump() throws on invalid
    // UTF-8, and a snippet must be shown for such a path too. The indent of -1 keeps the literal
    // on one line.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One POSIX shell word, whatever the text holds.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quoted part is closed, an
            // escaped quote added and a new part opened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// `text` (written with "\n") with the line ends of `original`: CRLF for a file written so, and a
// final line end when the original had one.
std::string withLineEndsOf(const std::string& original, std::string text) {
    // Added before the conversion, so that the loop below treats it like the other line ends: for
    // a CRLF original that ends in a line feed, "{}" becomes "{}\n" here and "{}\r\n" there. An
    // empty original adds none.
    if (!original.empty() && original.back() == '\n') text += '\n';
    if (AssistantConfigFile::lineEnd(original) == "\n") return text;
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // Relies on `text` holding no CR before its line feeds; "\r\n" would come out as "\r\r\n".
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// Members of the entry Pelmox writes replace their namesakes; the person's others stay.
void mergeEntry(Json& servers, const Json& entry) {
    // operator[] inserts a null when the member is missing, so an absent entry and one that is not
    // an object both take the branch that stores the new entry whole.
    Json& current = servers[kServerKey];
    if (!current.is_object()) {
        current = entry;
        return;
    }
    // With {"command": "/old", "env": {}} and a new command, only "command" changes and "env"
    // stays; a key that exists keeps its position, a new one goes to the end.
    for (const auto& [key, value] : entry.items()) current[key] = value;
}

}  // namespace

// Private, so outside code gets its errors from the factories below, which pair each kind with its
// sentence.
ConfiguratorError::ConfiguratorError(Kind kind, const std::string& description)
    : std::runtime_error(description), kind_(kind) {}

// `file` goes into the sentence as given; the callers here pass fileName(), the last part of the
// path, not the whole path.
ConfiguratorError ConfiguratorError::parseFailed(const std::string& file) {
    return {Kind::parseFailed, "Couldn't read " + file +
                                   " \u2014 it isn't valid. Configure it by hand using the snippet above."};
}

ConfiguratorError ConfiguratorError::readOnly(const std::string& file) {
    return {Kind::readOnly, "Couldn't add Pelmox to " + file +
                                " \u2014 the file is read-only. Make it writable, or configure it by hand using the "
                                "snippet above."};
}

ConfiguratorError ConfiguratorError::repeatedMember(const std::string& file, const std::string& member) {
    return {Kind::repeatedMember, "Couldn't add Pelmox to " + file + " \u2014 it names \"" + member +
                                      "\" twice in one place, and rewriting it would drop one of them. Remove the "
                                      "repeat, or configure it by hand using the snippet above."};
}

ConfiguratorError ConfiguratorError::readFailed(const std::string& file, const std::string& underlying) {
    return {Kind::readFailed, "Couldn't read " + file + ": " + underlying};
}

ConfiguratorError ConfiguratorError::writeFailed(const std::string& file, const std::string& underlying) {
    return {Kind::writeFailed, "Couldn't write " + file + ": " + underlying};
}

ConfiguratorError ConfiguratorError::cannotExtend(const std::string& file) {
    return {Kind::cannotExtend, "Couldn't add Pelmox to " + file +
                                    " \u2014 its MCP servers are written in a form that can't be extended. Configure "
                                    "it by hand using the snippet above."};
}

ConfiguratorError ConfiguratorError::bridgeMissing() {
    return {Kind::bridgeMissing,
            "Pelmox's bridge tool is missing \u2014 move Pelmox to your Applications folder and reopen it."};
}

ConfiguratorError ConfiguratorError::invalidBridgePath() {
    return {Kind::invalidBridgePath,
            "Pelmox's location contains characters that can't be written to this config. Move Pelmox "
            "to a normal Applications folder and try again."};
}

// The default for configHome_ reads the member home_, as the parameter `home` has been moved from
// by then. That depends on home_ being declared, and so initialised, before configHome_.
MCPClientConfigurator::MCPClientConfigurator(std::filesystem::path home, std::filesystem::path bridgePath,
                                             std::filesystem::path configHome)
    : home_(std::move(home)),
      bridgePath_(std::move(bridgePath)),
      configHome_(configHome.empty() ? home_ / ".config" : std::move(configHome)) {}

// Follows Linux's link to the running executable, so the working directory and the way the program
// was started do not matter. When the link can't be read the path is empty, which configure()
// reports as a missing bridge if the object was made with it.
std::filesystem::path MCPClientConfigurator::bridgeBesideExecutable() {
    std::error_code ec;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return executable.parent_path() / "pelmox-mcp";
}

std::string_view MCPClientConfigurator::id(Client client) { return info(client).id; }
std::string_view MCPClientConfigurator::displayName(Client client) { return info(client).displayName; }
std::string MCPClientConfigurator::manualHint(Client client) const {
    if (client != Client::claudeDesktop) return std::string(info(client).manualHint);
    return "Add to " + displayPath(configFileURL(client)) + std::string(info(client).manualHint);
}

std::filesystem::path MCPClientConfigurator::configFileURL(Client client) const {
    // Claude Desktop keeps its file with the desktop's configuration, as Linux programs do.
    if (client == Client::claudeDesktop) return configHome_ / info(client).relativePath;
    return home_ / info(client).relativePath;
}

std::string MCPClientConfigurator::httpURL(const UserDefaults& defaults) {
    return MCPServer::endpointURLString(defaults);
}

// The quoting follows the destination: a shell word for the terminal command, a JSON literal for
// the JSON files, while pelmoxTable() is given the raw path. No file is read and the bridge need
// not exist, so there is a snippet even when configure() fails.
std::string MCPClientConfigurator::manualSnippet(Client client) const {
    const std::string path = bridgePath_.string();
    switch (client) {
        case Client::claudeCode: return "claude mcp add pelmox -- " + shellQuoted(path);
        case Client::codexCLI: return CodexConfigText::pelmoxTable(path);
        case Client::claudeDesktop:
        case Client::cursor: break;
    }
    return "{\n  \"mcpServers\": {\n    \"pelmox\": {\n      \"command\": " + jsonQuoted(path) +
           "\n    }\n  }\n}";
}

std::string MCPClientConfigurator::displayPath(const std::filesystem::path& file) const {
    const std::string text = file.string();
    const std::string home = home_.string();
    // Every text starts with an empty string, so without the first test an empty home would turn
    // "/etc/x" into "~/etc/x".
    if (home.empty() || !text.starts_with(home)) return text;
    const std::string rest = text.substr(home.size());
    // Only at a folder boundary: "/home/ann" is not the home of "/home/anna/x".
    if (!rest.empty() && rest.front() != '/' && home.back() != '/') return text;
    return "~" + rest;
}

MCPClientConfigurator::Outcome MCPClientConfigurator::configure(Client client) const {
    std::error_code ec;
    // Checked before any configuration file is read, so no entry is written for a program that is
    // not there. With the error_code overload a failed lookup counts as missing instead of
    // throwing a filesystem_error, which callers do not expect.
    if (bridgePath_.empty() || !std::filesystem::exists(bridgePath_, ec)) throw ConfiguratorError::bridgeMissing();
    const auto file = configFileURL(client);
    const std::string command = bridgePath_.string();
    switch (client) {
        case Client::claudeCode: return mergeJSON(file, Json{{"type", "stdio"}, {"command", command}});
        case Client::codexCLI: return appendCodexTOML(file);
        case Client::claudeDesktop:
        case Client::cursor: break;
    }
    return mergeJSON(file, Json{{"command", command}});
}

// `existed` is about the file, not the entry: adding the first Pelmox entry to a file that was
// already there gives `updated`.
MCPClientConfigurator::Outcome MCPClientConfigurator::written(const AssistantConfigFile& file, bool existed) const {
    return {existed ? Outcome::Status::updated : Outcome::Status::created, displayPath(file.path())};
}

MCPClientConfigurator::Outcome MCPClientConfigurator::mergeJSON(const std::filesystem::path& path,
                                                                const Json& entry) const {
    const AssistantConfigFile file(path);
    const auto contents = file.read();
    if (contents.error) throw ConfiguratorError::readFailed(fileName(path), *contents.error);
    std::string repeated;
    // Two separate results: no value when the text can't be used, and a name in `repeated` when a
    // member occurs twice. Both are checked before the tree is changed.
    auto root = ConfigJSONText::parseObject(contents.bytes, &repeated);
    if (!root) throw ConfiguratorError::parseFailed(fileName(path));
    if (!repeated.empty()) throw ConfiguratorError::repeatedMember(fileName(path), repeated);
    // Comes after the parse checks, so a file that is both invalid and read-only is reported as
    // invalid.
    if (file.isReadOnly()) throw ConfiguratorError::readOnly(fileName(path));
    // A missing member arrives as null and, like a value of another kind, becomes an empty object,
    // because mergeEntry() looks up a name in it and that throws on an array or a string.
    Json& servers = (*root)[kServersKey];
    if (!servers.is_object()) servers = Json::object();
    mergeEntry(servers, entry);
    std::string text;
    try {
        text = withLineEndsOf(contents.bytes, serialized(*root));
    } catch (const Json::exception&) {
        // Linux file names are plain bytes, so a bridge path that is not UTF-8 can end up here.
        // The file has not been written at this point.
        throw ConfiguratorError::writeFailed(fileName(path), "the new contents are not valid UTF-8");
    }
    // Hands over the bytes the new text was built from, or null when there was no file. A failure
    // comes back as a text, not as an exception.
    if (const auto error = file.write(text, contents.exists ? &contents.bytes : nullptr)) {
        throw ConfiguratorError::writeFailed(fileName(path), *error);
    }
    return written(file, contents.exists);
}

MCPClientConfigurator::Outcome MCPClientConfigurator::appendCodexTOML(const std::filesystem::path& path) const {
    const AssistantConfigFile file(path);
    const auto contents = file.read();
    if (contents.error) throw ConfiguratorError::readFailed(fileName(path), *contents.error);
    // Three answers in one optional: true, false, or none when the text is not UTF-8 or
    // hasPelmoxTable() can't tell. None has to stop here, or a table might be added to a file that
    // was not understood.
    const auto present = isValidUTF8(contents.bytes) ? CodexConfigText::hasPelmoxTable(contents.bytes) : std::nullopt;
    if (!present) throw ConfiguratorError::parseFailed(fileName(path));
    // Answered before the path and read-only checks, so a read-only file that already has the
    // table is a success. The table stays as it is, whatever command it names.
    if (*present) return {Outcome::Status::alreadyPresent, displayPath(path)};
    const std::string command = bridgePath_.string();
    // TOML basic strings cannot span lines.
    if (command.find_first_of("\n\r") != std::string::npos) throw ConfiguratorError::invalidBridgePath();
    if (file.isReadOnly()) throw ConfiguratorError::readOnly(fileName(path));
    // The file's line end is passed in, so the result is written as it comes, without the
    // withLineEndsOf() step of the JSON files.
    const auto text =
        CodexConfigText::withPelmoxTable(contents.bytes, command, AssistantConfigFile::lineEnd(contents.bytes));
    if (!text) throw ConfiguratorError::cannotExtend(fileName(path));
    if (const auto error = file.write(*text, contents.exists ? &contents.bytes : nullptr)) {
        throw ConfiguratorError::writeFailed(fileName(path), *error);
    }
    return written(file, contents.exists);
}

std::vector<Client> MCPClientConfigurator::removeAllClientConfigs() const {
    std::vector<Client> changed;
    for (const Client client : allClients) {
        const bool removed = deconfigure(client);
        // Runs for every client, also when deconfigure() returned false because the entry was
        // absent or the file had to be left alone.
        AssistantConfigFile(configFileURL(client)).removeBackup();
        if (removed) changed.push_back(client);
    }
    return changed;
}

// True only when a changed file was written; false stands both for nothing to remove and for a
// file that could not be read, understood or written.
bool MCPClientConfigurator::deconfigure(Client client) const {
    const auto file = configFileURL(client);
    return client == Client::codexCLI ? removeCodexTOMLTable(file) : removeJSONEntry(file);
}

bool MCPClientConfigurator::removeJSONEntry(const std::filesystem::path& path) const {
    const AssistantConfigFile file(path);
    const auto contents = file.read();
    // What makes mergeJSON() throw only makes this one skip the file, so one bad file does not
    // keep the other clients from being handled.
    if (!contents.exists || contents.error || contents.bytes.empty() || file.isReadOnly()) return false;
    std::string repeated;
    auto root = ConfigJSONText::parseObject(contents.bytes, &repeated);
    // A rewrite of a file with a repeated member would drop one of them: left as it is.
    if (!root || !repeated.empty()) return false;
    // Looked up with find(), because operator[] would insert the missing member instead of showing
    // that it is absent.
    const auto servers = root->find(kServersKey);
    if (servers == root->end() || !servers->is_object() || !servers->contains(kServerKey)) return false;
    // Only the entry goes: other servers stay, and "mcpServers" itself stays even when it is now
    // empty.
    servers->erase(kServerKey);
    try {
        // write() returns an error or nothing, so the negation is true on success.
        return !file.write(withLineEndsOf(contents.bytes, serialized(*root)), nullptr);
    } catch (const Json::exception&) {
        return false;
    }
}

bool MCPClientConfigurator::removeCodexTOMLTable(const std::filesystem::path& path) const {
    const AssistantConfigFile file(path);
    const auto contents = file.read();
    if (!contents.exists || contents.error || !isValidUTF8(contents.bytes) || file.isReadOnly()) return false;
    const auto text = CodexConfigText::withoutPelmoxTable(contents.bytes);
    // No text means there is nothing to write and the file is not touched. An empty string is a
    // value, though, and would be written.
    if (!text) return false;
    return !file.write(*text, nullptr);
}

}  // namespace pelmox
