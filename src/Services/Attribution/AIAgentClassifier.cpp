/*
 * Attributes processes to registry agents by climbing from each pid towards its ancestors until a
 * name or script argument matches. One call moves the previous results into a private walk,
 * resolves every pid against them, and puts the results it passed back as the new cache. The mutex
 * covers just these two exchanges, so process reads happen without it. Within the walk, facts and
 * results are shared between pids, so siblings climb their common ancestors once.
 */
#include "Services/Attribution/AIAgentClassifier.h"

#include <algorithm>
#include <utility>

#include "Models/TextCase.h"
#include "Services/Attribution/AIAgentRegistry.h"
#include "Services/Attribution/PathComponent.h"

namespace pelmox {
namespace {

// The member pointer lets one loop serve both process names and script hints. The returned view
// points into the registry's static table, which is why results can be cached as views without
// copying the id.
std::optional<std::string_view> firstMatchingRow(
    std::string_view name, std::vector<std::string> AIAgentDescriptor::*patterns) {
    for (const auto& agent : AIAgentRegistry::agents()) {
        for (const auto& pattern : agent.*patterns) {
            if (AIAgentClassifier::matches(name, pattern)) return agent.id;
        }
    }
    return std::nullopt;
}

}  // namespace

AIAgentClassifier::AIAgentClassifier(std::shared_ptr<ProcessSource> source)
    : source_(std::move(source)) {}

AIAgentClassifier::Attribution AIAgentClassifier::classify(
    std::span<const std::int32_t> pids, std::span<const std::optional<ProcessInfo>> infos) {
    Walk walk;
    {
        std::lock_guard lock(cacheMutex_);
        // Taking the whole cache leaves it empty until the end, so an overlapping call resolves
        // from scratch, and the call that finishes last determines what is kept.
        walk.previous.swap(cache_);
    }
    // With no infos given this adds nothing, and cachedInfo reads each record on demand.
    for (std::size_t at = 0; at < std::min(pids.size(), infos.size()); ++at) {
        walk.infos.emplace(pids[at], infos[at]);
    }
    Attribution result;
    for (const std::int32_t pid : pids) {
        if (const auto agent = resolve(pid, 0, walk)) result[pid] = std::string(*agent);
    }
    std::lock_guard lock(cacheMutex_);
    cache_ = std::move(walk.next);
    return result;
}

bool AIAgentClassifier::matches(std::string_view name, std::string_view pattern) {
    if (name == pattern) return true;
    // The length check also guarantees that the character after the prefix exists before it is
    // read below.
    if (name.size() <= pattern.size() || !name.starts_with(pattern)) return false;
    const char next = name[pattern.size()];
    return next == ' ' || next == '-' || next == '_' || next == '.';
}

std::optional<std::string_view> AIAgentClassifier::matchName(std::string_view name) {
    return firstMatchingRow(name, &AIAgentDescriptor::processNames);
}

std::optional<std::string_view> AIAgentClassifier::matchArgv(std::span<const std::string> argv) {
    if (argv.size() < 2) return std::nullopt;
    // For node --flag /opt/bin/claude chat this picks /opt/bin/claude, which reduces to claude and
    // matches the claude-code row.
    const auto script = std::ranges::find_if(
        argv.subspan(1), [](const std::string& argument) { return !argument.starts_with('-'); });
    if (script == argv.end()) return std::nullopt;
    return firstMatchingRow(asciiLowercased(lastPathComponent(*script)),
                            &AIAgentDescriptor::scriptHints);
}

bool AIAgentClassifier::isRuntimeHost(std::string_view name) {
    return name == "node" || name == "bun" || name == "deno" || name == "uv" ||
           name.starts_with("python");
}

std::vector<std::string> AIAgentClassifier::assembleNames(const std::optional<std::string>& title,
                                                          const std::optional<std::string>& comm) {
    std::vector<std::string> names;
    if (title) names.push_back(*title);
    if (comm && std::ranges::find(names, *comm) == names.end()) names.push_back(*comm);
    return names;
}

// Walks up the ancestry, at most kMaxDepth + 1 processes, never to pid 0 or 1. The walk marks
// each pid before it goes up, so a cycle of parents ends unattributed. Every process the walk
// passes keeps its result for the next call (ancestors too, so a new child of a known parent
// stops there), unless the depth bound cut its walk short.
std::optional<std::string_view> AIAgentClassifier::resolve(std::int32_t pid, int depth, Walk& walk) {
    if (const auto known = walk.resolved.find(pid); known != walk.resolved.end()) {
        return known->second;
    }
    if (pid < 2) return std::nullopt;
    // The cut pid is not marked as resolved, so a later walk that reaches it in fewer steps can
    // still resolve it.
    if (depth > kMaxDepth) {
        ++walk.cuts;
        return std::nullopt;
    }
    // This reference is held across the recursive calls below, which may add to the same map. That
    // works because an unordered_map keeps references to its elements valid when it grows; a
    // container that moves its elements would break it.
    const auto& info = cachedInfo(pid, walk);
    if (info) {
        // A hit needs the same start time and command name, so a reused pid or an exec is resolved
        // anew. The entry is copied forward because anything not in the new map is lost when the
        // call ends.
        if (const auto hit = walk.previous.find(pid);
            hit != walk.previous.end() && hit->second.describes(*info)) {
            walk.resolved[pid] = hit->second.agentId;
            walk.next.insert(*hit);
            return hit->second.agentId;
        }
    }
    walk.resolved[pid] = std::nullopt;
    // Cuts add up over the whole call, so comparing with the count from before the climb tells
    // whether this climb, and not an earlier pid's, hit the bound.
    const int cutsBefore = walk.cuts;

    std::vector<std::string> names =
        assembleNames(source_->name(pid), info ? info->comm : std::nullopt);
    for (auto& name : names) name = asciiLowercased(name);
    std::optional<std::int32_t> parent;
    if (info) parent = info->parentPid;

    std::optional<std::string_view> result;
    if (const auto found = matchOwn(pid, names)) {
        result = found;
        // An own match normally ends the climb, so an agent started by another agent keeps its own
        // id. Only an embedded runtime looks further: llama-server under ollama becomes ollama,
        // but under claude it stays llama-cpp.
        if (AIAgentRegistry::canHaveOwningAncestor(*found) && parent) {
            const auto owner = resolve(*parent, depth + 1, walk);
            if (owner && AIAgentRegistry::prefersOwningAncestor(*owner, *found)) result = owner;
        }
    } else if (parent) {
        result = resolve(*parent, depth + 1, walk);
    }
    walk.resolved[pid] = result;
    // Without a start time the result cannot be told apart from a reused pid's.
    if (info && walk.cuts == cutsBefore) walk.next[pid] = CacheEntry{info->startTime, info->comm, result};
    return result;
}

// The process's own names first; the argument vector only when they say nothing.
std::optional<std::string_view> AIAgentClassifier::matchOwn(std::int32_t pid,
                                                           const std::vector<std::string>& names) {
    for (const auto& name : names) {
        if (auto agent = matchName(name)) return agent;
    }
    const auto argv = source_->arguments(pid);
    if (!argv || argv->empty()) return std::nullopt;
    const std::string executable = asciiLowercased(lastPathComponent(argv->front()));
    if (auto agent = matchName(executable)) return agent;
    // Script arguments count only under an interpreter, so python3 /usr/local/bin/aider is aider,
    // while an editor opening a file named aider is not.
    const bool hosted = isRuntimeHost(executable) || std::ranges::any_of(names, isRuntimeHost);
    return hosted ? matchArgv(*argv) : std::nullopt;
}

const std::optional<ProcessInfo>& AIAgentClassifier::cachedInfo(std::int32_t pid, Walk& walk) {
    const auto known = walk.infos.find(pid);
    if (known != walk.infos.end()) return known->second;
    // A failed read is stored as an empty record too, so the pid is not read again during this
    // call.
    return walk.infos.emplace(pid, source_->info(pid)).first->second;
}

}  // namespace pelmox
