/*
 * Holds the table of recognised agents and answers questions about it by linear search: the names
 * shown for ids, and which runtimes give way to the application that started them. The classifier
 * matches against the rows in order and asks the ownership functions whether to climb past a
 * match. The display-keyed functions convert id-keyed history data for presentation.
 */
#include "Services/Attribution/AIAgentRegistry.h"

#include <algorithm>

namespace pelmox {
namespace {

// The table is built on the first call, which C++ makes safe under concurrent use, and never
// changes afterwards. Views and spans into it therefore stay valid for as long as the program runs
// normally.
const std::vector<AIAgentDescriptor>& table() {
    // Rows 1-10 are agent tools, the rest local model runtimes. A row without process names is
    // only recognised through an interpreter's script argument; one without hints only by name.
    static const std::vector<AIAgentDescriptor> rows{
        {"claude-code", "Claude Code", {"claude"}, {"claude"}},
        {"codex", "Codex CLI", {"codex"}, {"codex"}},
        {"openclaw", "OpenClaw", {"openclaw"}, {"openclaw"}},
        {"gemini-cli", "Gemini CLI", {}, {"gemini"}},
        {"copilot-cli", "Copilot CLI", {"copilot"}, {"copilot"}},
        {"opencode", "opencode", {"opencode"}, {"opencode"}},
        {"aider", "Aider", {"aider"}, {"aider"}},
        {"goose", "Goose", {"goose"}, {"goose"}},
        {"amp", "Amp", {"amp"}, {"amp"}},
        {"cursor-agent", "Cursor Agent", {"cursor-agent"}, {"cursor-agent"}},
        {"ollama", "Ollama", {"ollama"}, {}},
        {"lm-studio", "LM Studio", {"lm studio", "lmstudio", "lms"}, {}},
        {"llama-cpp", "llama.cpp", {"llama-server", "llama-cli", "llama-bench"}, {}},
        {"mlx", "MLX", {}, {"mlx_lm", "mlx_vlm"}},
    };
    return rows;
}

constexpr std::string_view kEmbeddedRuntime = "llama-cpp";
constexpr std::string_view kRuntimeOwners[] = {"ollama", "lm-studio"};

template <typename Value>
std::map<std::string, Value> rekeyed(const std::map<std::string, Value>& byId) {
    std::map<std::string, Value> byName;
    // The map is walked in ascending id order and try_emplace leaves an existing name alone, so
    // values that share a name are not summed. Unknown ids keep their id as the key.
    for (const auto& [id, value] : byId) byName.try_emplace(AIAgentRegistry::displayName(id), value);
    return byName;
}

}  // namespace

namespace AIAgentRegistry {

std::span<const AIAgentDescriptor> agents() { return table(); }

std::string displayName(std::string_view id) {
    for (const auto& agent : table()) {
        if (agent.id == id) return agent.displayName;
    }
    return std::string(id);
}

bool canHaveOwningAncestor(std::string_view runtimeId) { return runtimeId == kEmbeddedRuntime; }

bool prefersOwningAncestor(std::string_view ancestorId, std::string_view runtimeId) {
    if (!canHaveOwningAncestor(runtimeId)) return false;
    // Ollama over llama-cpp gives true and claude-code over llama-cpp gives false; ollama over mlx
    // has already failed the check above.
    return std::ranges::find(kRuntimeOwners, ancestorId) != std::end(kRuntimeOwners);
}

std::map<std::string, TrackedEnergySummary> displayKeyed(
    const std::map<std::string, TrackedEnergySummary>& byId) {
    return rekeyed(byId);
}

EnergySeries displayKeyed(const EnergySeries& byId) { return rekeyed(byId); }

}  // namespace AIAgentRegistry
}  // namespace pelmox
