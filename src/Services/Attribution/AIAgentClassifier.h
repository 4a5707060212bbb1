#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/System/ProcessSource.h"

namespace pelmox {

// Decides which processes belong to an AI agent or local model runtime of the registry: by the
// process's own name, its executable's name, or (for script interpreters) its script argument,
// and failing that by its nearest recognised ancestor, so that a shell or compiler an agent
// started is charged to that agent. A process keeps its attribution for its life (pid plus start
// time): results are cached from one call to the next, for the pids of the call and the
// ancestors their walks passed; the others' are dropped.
//
// Argument vectors are read only to match them; no part of them leaves this class except the
// agent id they led to. classify() may run on any thread; the sampler calls it from one.
class AIAgentClassifier {
  public:
    // pid → agent id, only for pids with an agent.
    using Attribution = std::unordered_map<std::int32_t, std::string>;

    explicit AIAgentClassifier(std::shared_ptr<ProcessSource> source);

    // Drops the cached results of pids neither in `pids` nor passed on their walks up. `infos`, when given, holds each pid's
    // record as the caller has just read it (in the order of `pids`), so it is not read again.
    Attribution classify(std::span<const std::int32_t> pids,
                         std::span<const std::optional<ProcessInfo>> infos = {});

    // `name` equals `pattern`, or begins with it followed by a space, '-', '_' or '.' (both
    // lower-case): the pattern claude matches claude, claude-code and claude.app, not claudex.
    static bool matches(std::string_view name, std::string_view pattern);
    // The first registry row one of whose process names matches the lower-case `name`.
    static std::optional<std::string_view> matchName(std::string_view name);
    // By the script argument: the first argument after argv[0] not starting with '-', reduced to
    // its last path component and lower-cased, against the rows' script hints. Only that one
    // argument counts.
    static std::optional<std::string_view> matchArgv(std::span<const std::string> argv);
    // node, bun, deno, uv and every python*.
    static bool isRuntimeHost(std::string_view name);
    // The title, then the command name unless it repeats an entry.
    static std::vector<std::string> assembleNames(const std::optional<std::string>& title,
                                                  const std::optional<std::string>& comm);

  private:
    static constexpr int kMaxDepth = 15;

    // Pid and start time survive an exec; the command name tells the new program apart.
    struct CacheEntry {
        std::uint64_t startTime = 0;
        std::optional<std::string> comm;
        std::optional<std::string_view> agentId;
        bool describes(const ProcessInfo& info) const {
            return startTime == info.startTime && comm == info.comm;
        }
    };
    // Facts and results of one classify() call: each pid is read and resolved once per call.
    struct Walk {
        std::unordered_map<std::int32_t, std::optional<std::string_view>> resolved;
        std::unordered_map<std::int32_t, std::optional<ProcessInfo>> infos;
        std::unordered_map<std::int32_t, CacheEntry> previous;  // the last call's results
        std::unordered_map<std::int32_t, CacheEntry> next;      // what this call passed
        int cuts = 0;  // walks the depth bound ended
    };

    std::optional<std::string_view> resolve(std::int32_t pid, int depth, Walk& walk);
    std::optional<std::string_view> matchOwn(std::int32_t pid, const std::vector<std::string>& names);
    const std::optional<ProcessInfo>& cachedInfo(std::int32_t pid, Walk& walk);

    std::shared_ptr<ProcessSource> source_;
    std::mutex cacheMutex_;
    std::unordered_map<std::int32_t, CacheEntry> cache_;
};

}  // namespace pelmox
