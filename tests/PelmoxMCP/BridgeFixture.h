#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "PelmoxMCP/ChildProcess.h"
#include "Support/TempDir.h"

namespace pelmox::test {

// Runs the real `pelmox-mcp` in a private home: HOME and XDG_DATA_HOME point into a fresh
// temporary directory, where the tests write the endpoint and token files.
class BridgeFixture : public ::testing::Test {
protected:
    BridgeFixture();

    std::filesystem::path home() const { return tmp_ / "home"; }
    std::filesystem::path dataHome() const { return tmp_ / "data"; }
    std::filesystem::path pelmoxDir() const { return dataHome() / "Pelmox"; }

    void writeEndpoint(std::string_view contents) const;
    void writeToken(std::string_view contents) const;
    void pointAt(std::uint16_t port, std::string_view path = "/mcp") const;

    // The bridge's environment; `timeoutMs` becomes PELMOX_MCP_TIMEOUT_MS.
    std::vector<std::string> environment(std::string_view timeoutMs = "5000", bool withXdgDataHome = true) const;

    ChildRun runBridge(std::string_view input, ChildOptions options) const;
    ChildRun runBridge(std::string_view input) const { return runBridge(input, {environment()}); }

    // The bridge's line when Pelmox does not answer, with its line feed: it names the defaults
    // file of this home, where the MCP server is switched on.
    std::string connectionErrorLine(std::string_view idLiteral) const;

private:
    TempDir tmp_;
};

std::string endpointURL(std::uint16_t port, std::string_view path = "/mcp");

}  // namespace pelmox::test
