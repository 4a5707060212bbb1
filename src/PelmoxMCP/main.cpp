/*
 * Handles the command line and then hands the process over to the stdio bridge, whose result
 * becomes the exit status. Standard output carries the answers once the bridge runs, so the help
 * and version texts are dealt with before that.
 */
#include <iostream>
#include <string>
#include <vector>

#include "PelmoxMCP/StdioBridge.h"
#include "Platform/System/CommandLine.h"

namespace {

constexpr const char* usage =
    "usage: pelmox-mcp\n"
    "The bridge an AI assistant starts as its MCP server: it reads JSON-RPC messages, one a line,\n"
    "on standard input, relays each to the MCP endpoint of the running Pelmox and writes each\n"
    "answer as one line on standard output. Pelmox must run with its MCP server switched on.\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered from the arguments alone, before standard input is read.
    pelmox::CommandLine commandLine("pelmox-mcp", usage, {});
    // A returned value means that the program should stop, even when that value is 0; an empty one
    // lets it go on.
    if (const auto exit = commandLine.parse({argv + 1, argv + argc}, std::cout, std::cerr)) return *exit;
    if (!commandLine.positional().empty()) {
        return commandLine.usageError("unexpected argument " + commandLine.positional().front(), std::cerr);
    }
    return pelmox::runStdioBridge();
}
