#pragma once

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pelmox {

class AssistantConfigFile;
class UserDefaults;

// Writes the server entry that starts the `pelmox-mcp` bridge into the configuration files of
// four AI assistants, removes it again, and gives the texts for doing the same by hand. It
// touches only the entry "pelmox" ("mcpServers" member of the JSON files, table
// [mcp_servers.pelmox] of the Codex TOML file, found in whatever form it is written); every
// other member and line is kept as read, JSON members in their order and numbers as written.
// An existing file is copied to "<name>.pelmox-backup" before the entry is first added (a later
// run keeps that copy); a file its owner made read-only, or one that names a member twice in
// one object (a rewrite would drop one), is left alone with a sentence saying why. An existing
// entry keeps the members Pelmox does not write ("env", "disabled", …), and a file keeps its
// line ends.
//
// Stateless apart from the two paths it is made with; synchronous file work on the caller's
// thread. configure() throws ConfiguratorError, whose what() the caller shows as it is;
// removeAllClientConfigs() never throws.
class MCPClientConfigurator {
public:
    enum class Client { claudeDesktop, claudeCode, codexCLI, cursor };
    static constexpr std::array<Client, 4> allClients{Client::claudeDesktop, Client::claudeCode,
                                                      Client::codexCLI, Client::cursor};

    struct Outcome {
        enum class Status { created, updated, alreadyPresent };
        Status status = Status::created;
        std::string displayPath;  // the file's path with the home folder written "~"

        bool operator==(const Outcome&) const = default;
    };

    class ConfiguratorError : public std::runtime_error {
    public:
        enum class Kind {
            parseFailed,
            readFailed,
            writeFailed,
            cannotExtend,
            readOnly,
            repeatedMember,
            bridgeMissing,
            invalidBridgePath,
        };

        static ConfiguratorError parseFailed(const std::string& file);
        // The file's owner made it read-only.
        static ConfiguratorError readOnly(const std::string& file);
        // A JSON file names `member` twice in one object.
        static ConfiguratorError repeatedMember(const std::string& file, const std::string& member);
        // A valid TOML file whose servers cannot take a table below them (an inline
        // "mcp_servers", say).
        static ConfiguratorError cannotExtend(const std::string& file);
        static ConfiguratorError readFailed(const std::string& file, const std::string& underlying);
        static ConfiguratorError writeFailed(const std::string& file, const std::string& underlying);
        static ConfiguratorError bridgeMissing();
        static ConfiguratorError invalidBridgePath();

        Kind kind() const { return kind_; }

    private:
        ConfiguratorError(Kind kind, const std::string& description);
        Kind kind_;
    };

    // `home`: the user's home folder, under which the assistants keep their files;
    // `bridgePath`: the `pelmox-mcp` program the entries name; `configHome`: the folder of the
    // user's configuration ($XDG_CONFIG_HOME), where Claude Desktop keeps its file on Linux
    // (empty: `home`/.config).
    MCPClientConfigurator(std::filesystem::path home, std::filesystem::path bridgePath,
                          std::filesystem::path configHome = {});

    // `pelmox-mcp` in the folder of the running program's own executable.
    static std::filesystem::path bridgeBesideExecutable();

    // Writes (JSON: always rewrites) or finds (TOML) the entry for one assistant.
    Outcome configure(Client client) const;
    // Removes the entry from every assistant's file and deletes every backup copy; the clients
    // whose file changed, in client order. Creates no file or folder.
    std::vector<Client> removeAllClientConfigs() const;

    std::filesystem::path configFileURL(Client client) const;
    const std::filesystem::path& stdioBridgePath() const { return bridgePath_; }
    // The entry for a user to paste or run (no final line feed).
    std::string manualSnippet(Client client) const;
    std::string displayPath(const std::filesystem::path& file) const;

    // The MCP server's endpoint, for assistants configured by hand over HTTP.
    static std::string httpURL(const UserDefaults& defaults);

    static std::string_view id(Client client);
    static std::string_view displayName(Client client);
    // The line shown above the manual snippet; Claude Desktop's names where its file is here.
    std::string manualHint(Client client) const;
    static bool requiresBridge(Client) { return true; }

private:
    bool deconfigure(Client client) const;
    Outcome mergeJSON(const std::filesystem::path& file, const nlohmann::ordered_json& entry) const;
    Outcome appendCodexTOML(const std::filesystem::path& file) const;
    bool removeJSONEntry(const std::filesystem::path& file) const;
    bool removeCodexTOMLTable(const std::filesystem::path& file) const;
    Outcome written(const AssistantConfigFile& file, bool existed) const;

    std::filesystem::path home_;
    std::filesystem::path bridgePath_;
    std::filesystem::path configHome_;
};

}  // namespace pelmox
