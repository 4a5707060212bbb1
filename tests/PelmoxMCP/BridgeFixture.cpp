/*
 * Prepares a private home for the bridge tests and runs the real binary in it. The constructor
 * creates the directories first, because the file writers cannot; a test then writes its endpoint
 * and token files, and runBridge passes on an environment that leads the child to them.
 */
#include "PelmoxMCP/BridgeFixture.h"

#include <cstdlib>
#include <fstream>

namespace pelmox::test {
namespace {

// Binary mode keeps carriage returns and invalid bytes exactly as given, and truncation lets a
// test rewrite the same file for each case.
void writeFile(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

}  // namespace

BridgeFixture::BridgeFixture() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(pelmoxDir());
}

void BridgeFixture::writeEndpoint(std::string_view contents) const {
    writeFile(pelmoxDir() / "mcp-endpoint", contents);
}

void BridgeFixture::writeToken(std::string_view contents) const { writeFile(pelmoxDir() / "mcp-token", contents); }

void BridgeFixture::pointAt(std::uint16_t port, std::string_view path) const {
    writeEndpoint(endpointURL(port, path) + "\n");
}

std::vector<std::string> BridgeFixture::environment(std::string_view timeoutMs, bool withXdgDataHome) const {
    // Built from scratch, so settings of whoever runs the tests are not copied in. Sanitizer
    // options are the exception, and only those that are set.
    std::vector<std::string> env{"HOME=" + home().string(), "PELMOX_MCP_TIMEOUT_MS=" + std::string(timeoutMs)};
    if (withXdgDataHome) env.push_back("XDG_DATA_HOME=" + dataHome().string());
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

// The id is inserted as it stands, so a string id must bring its own quotes.
std::string BridgeFixture::connectionErrorLine(std::string_view idLiteral) const {
    return R"({"jsonrpc":"2.0","id":)" + std::string(idLiteral) +
           R"(,"error":{"code":-32603,"message":"Pelmox MCP server isn't running. Open Pelmox and turn the MCP )"
           "server on in Settings \xE2\x86\x92 MCP Server. Without a display: quit Pelmox, set "
           R"(\"Pelmox.mcpServerEnabled\": true in )" + (home() / ".config/Pelmox/defaults.json").string() +
           " and start it again.\"}}\n";
}

ChildRun BridgeFixture::runBridge(std::string_view input, ChildOptions options) const {
    return runChild(PELMOX_MCP_BINARY, input, options);
}

std::string endpointURL(std::uint16_t port, std::string_view path) {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

}  // namespace pelmox::test
