#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Models/History/TrackedEnergyRecord.h"
#include "Services/History/EnergyHistorySnapshot.h"

namespace pelmox {

// One AI coding agent or local model runtime the application recognises.
struct AIAgentDescriptor {
    std::string id;           // stable; stored in the history as the agent's key
    std::string displayName;  // shown to the user
    // Lower-case patterns matched against process and executable names.
    std::vector<std::string> processNames;
    // Lower-case patterns matched against the script argument of an interpreter.
    std::vector<std::string> scriptHints;
};

// The fixed table of recognised agents and runtimes, in matching order (the first row that
// matches wins), and the lookups built on it. No state; callable from any thread.
namespace AIAgentRegistry {

std::span<const AIAgentDescriptor> agents();

// The display name of an id, or the id itself when the registry does not know it (an id found
// in an older history).
std::string displayName(std::string_view id);

// Runtimes that applications of the registry run as their own children (llama.cpp's server
// under Ollama or LM Studio) are charged to the owning application instead.
bool canHaveOwningAncestor(std::string_view runtimeId);
bool prefersOwningAncestor(std::string_view ancestorId, std::string_view runtimeId);

// The same values keyed by display name instead of id. When two ids share a display name, the
// one met first (the smaller id) wins.
std::map<std::string, TrackedEnergySummary> displayKeyed(
    const std::map<std::string, TrackedEnergySummary>& byId);
EnergySeries displayKeyed(const EnergySeries& byId);

}  // namespace AIAgentRegistry
}  // namespace pelmox
