/*
 * Builds the descriptive text for a process name from the sampler's list: a heading, then
 * identifier, version and location where known. A request tries the cache first; otherwise it
 * searches the running processes for one listed under that name and resolves it to an application
 * bundle or a plain path. Only texts of processes that were found are cached, in a list ordered by
 * latest use with an index into it. The mutex guards the list and index, not the process search.
 */
#include "Services/Attribution/AppMetadataResolver.h"

#include <utility>

#include "Services/Attribution/PathComponent.h"
#include "Services/Attribution/ProcessDisplayName.h"
#include "Services/Attribution/TopProcessesService.h"

namespace pelmox {
namespace {

constexpr std::string_view kOtherRow = "Other";
// The trailing slash makes the marker match a directory inside the path, not a file whose name
// merely ends in .app.
constexpr std::string_view kBundleMarker = ".app/";

// The name the sampler lists the process under.
std::string shortName(std::string_view title, const std::optional<std::string>& comm,
                      const std::optional<std::string>& argv0Basename) {
    // Going through the sampler's own naming rule is what lets a name from its list be found
    // again; a different rule here would make running processes look absent.
    return std::string(
        lastPathComponent(TopProcessesService::preferredProcessName(title, comm, argv0Basename)));
}

std::string heading(std::string_view name) {
    const std::string label = ProcessDisplayName::label(name);
    // The raw name is appended only when the friendly label differs from it, so the heading does
    // not show the same text twice.
    if (label == name) return label;
    return label + "  \u00B7  " + std::string(name);
}

}  // namespace

AppMetadataResolver::AppMetadataResolver(std::shared_ptr<ProcessSource> processes,
                                         std::shared_ptr<BundleInfo> bundles)
    : processes_(std::move(processes)), bundles_(std::move(bundles)) {}

std::string AppMetadataResolver::describe(std::string_view processName) {
    if (processName.empty() || processName == kOtherRow) return {};
    if (auto text = cached(processName)) return *text;
    auto [text, running] = build(processName);
    // A not-running text is left out of the cache, so the next request searches again and can find
    // a process started in the meantime.
    if (running) store(processName, text);
    return text;
}

std::size_t AppMetadataResolver::cachedCount() const {
    std::lock_guard lock(mutex_);
    return recent_.size();
}

std::pair<std::string, bool> AppMetadataResolver::build(std::string_view name) {
    std::string text = heading(name);
    const auto match = locate(name);
    if (!match) return {text + "\n" + std::string(kNotRunning), false};
    if (match->bundleIdentifier) text += "\nID  " + *match->bundleIdentifier;
    if (match->version) text += "\nVersion  " + *match->version;
    text += "\nLocation  " + match->path;
    return {std::move(text), true};
}

// First by the process names alone, which most look-ups need; only then by argv[0], which
// costs a read of every process's arguments.
std::optional<AppMetadataResolver::Match> AppMetadataResolver::locate(std::string_view name) {
    const auto pids = processes_->listPids();
    if (!pids) return std::nullopt;
    std::vector<Live> live;
    for (const std::int32_t pid : *pids) {
        if (pid <= 0) continue;
        auto title = processes_->name(pid);
        if (!title) continue;
        const auto info = processes_->info(pid);
        std::optional<std::string> comm = info ? info->comm : std::nullopt;
        // The first match in pid list order wins, so with several processes of one name the text
        // describes just one of them.
        if (shortName(*title, comm, std::nullopt) == name) {
            return resolve(pid, processes_->arguments(pid));
        }
        // Title and command name are kept so that the second pass needs to read only the
        // arguments.
        live.push_back(Live{pid, std::move(*title), std::move(comm)});
    }
    for (const auto& process : live) {
        const auto argv = processes_->arguments(process.pid);
        if (!argv || argv->empty()) continue;
        const std::string argv0(lastPathComponent(argv->front()));
        if (shortName(process.title, process.comm, argv0) == name) return resolve(process.pid, argv);
    }
    return std::nullopt;
}

AppMetadataResolver::Match AppMetadataResolver::resolve(
    std::int32_t pid, const std::optional<std::vector<std::string>>& argv) {
    if (const auto application = bundles_->runningApplication(pid)) {
        // The identifier and path come from the running application itself; the bundle on disk
        // adds the version, and without it the match stands with no version.
        Match match{application->bundlePath, application->bundleIdentifier, std::nullopt};
        if (const auto bundle = bundles_->describeBundle(application->bundlePath)) {
            match.version = bundle->version;
        }
        return match;
    }
    // Only an absolute argv[0] says where the file is. A bare name such as node falls through to
    // the executable path.
    if (argv && !argv->empty() && argv->front().starts_with('/')) return bundleAware(argv->front());
    if (const auto executable = processes_->executablePath(pid)) return bundleAware(*executable);
    return Match{"unknown", std::nullopt, std::nullopt};
}

// The outermost application bundle that holds the file, so that a helper inside a framework of
// an application resolves to the application.
AppMetadataResolver::Match AppMetadataResolver::bundleAware(const std::string& path) {
    const std::size_t at = path.find(kBundleMarker);
    if (at == std::string::npos) return Match{path, std::nullopt, std::nullopt};
    // The first marker is the outermost bundle, and taking one character off its length drops the
    // slash: /Applications/Foo.app/Contents/Helpers/Bar.app/Contents/MacOS/Bar becomes
    // /Applications/Foo.app.
    Match match{path.substr(0, at + kBundleMarker.size() - 1), std::nullopt, std::nullopt};
    if (const auto bundle = bundles_->describeBundle(match.path)) {
        match.bundleIdentifier = bundle->identifier;
        match.version = bundle->version;
    }
    return match;
}

std::optional<std::string> AppMetadataResolver::cached(std::string_view name) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(name);
    if (found == index_.end()) return std::nullopt;
    // Splicing relinks the node at the front without copying it, so the iterators held in the
    // index stay valid.
    recent_.splice(recent_.begin(), recent_, found->second);
    return found->second->second;
}

// A concurrent build of the same name simply replaces the text.
void AppMetadataResolver::store(std::string_view name, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (const auto found = index_.find(name); found != index_.end()) {
        found->second->second = text;
        recent_.splice(recent_.begin(), recent_, found->second);
        return;
    }
    recent_.emplace_front(std::string(name), text);
    index_.emplace(recent_.front().first, recent_.begin());
    if (recent_.size() > kCacheCapacity) {
        // The index entry must go first, because its key is read from the list node that pop_back
        // destroys. Each store adds at most one entry, so removing one is enough to return to
        // capacity.
        index_.erase(recent_.back().first);
        recent_.pop_back();
    }
}

}  // namespace pelmox
