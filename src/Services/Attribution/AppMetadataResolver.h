#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Desktop/BundleInfo.h"
#include "Platform/System/ProcessSource.h"

namespace pelmox {

// The tooltip of a process name in the per-app energy views: finds a running process listed
// under that name (as the sampler names it), the application bundle it belongs to, and
// describes it: heading, then "ID  …", "Version  …" and "Location  …" lines as far as known.
// A name with no running process gets the heading and a not-running sentence.
//
// A description costs a scan of every process, so descriptions of running processes are kept,
// the most recently used 512; the not-running text is not kept, so a process that starts later
// is described once it runs. Of another process's arguments only an absolute argv[0] path can
// appear in a description. describe() may block; call it off the main thread. Thread-safe.
class AppMetadataResolver {
  public:
    static constexpr std::size_t kCacheCapacity = 512;
    static constexpr std::string_view kNotRunning =
        "Not running now \u2014 shown from recorded energy history.";

    AppMetadataResolver(std::shared_ptr<ProcessSource> processes,
                        std::shared_ptr<BundleInfo> bundles);

    // Empty for the empty name and for the trackers' "Other" row.
    std::string describe(std::string_view processName);

    // Test hook: how many descriptions are kept.
    std::size_t cachedCount() const;

  private:
    struct Match {
        std::string path;  // the bundle, else the executable, else "unknown"
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> version;
    };
    struct Live {
        std::int32_t pid = 0;
        std::string title;
        std::optional<std::string> comm;
    };

    // The text and whether it describes a running process (only those are kept).
    std::pair<std::string, bool> build(std::string_view name);
    std::optional<Match> locate(std::string_view name);
    Match resolve(std::int32_t pid, const std::optional<std::vector<std::string>>& argv);
    Match bundleAware(const std::string& path);
    std::optional<std::string> cached(std::string_view name);
    void store(std::string_view name, const std::string& text);

    std::shared_ptr<ProcessSource> processes_;
    std::shared_ptr<BundleInfo> bundles_;

    mutable std::mutex mutex_;
    // Most recently used first; the map points into the list.
    std::list<std::pair<std::string, std::string>> recent_;
    std::unordered_map<std::string_view, std::list<std::pair<std::string, std::string>>::iterator>
        index_;
};

}  // namespace pelmox
