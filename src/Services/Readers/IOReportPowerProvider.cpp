/*
 * Turns the growth of energy counters between two readings into watts per component. The
 * constructor opens the library, checks its functions and subscribes; stopping early leaves the
 * object usable but unavailable. Sampling reads, pauses, reads again and sums the channels of the
 * difference by component. Failed library calls in sampling share one counter, and the third in a
 * row rebuilds the subscription. The subscription, its channels and the availability flag change
 * together, in installSubscription().
 */
#include "Services/Readers/IOReportPowerProvider.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

constexpr const char* energyModelGroup = "Energy Model";
constexpr const char* pmpGroup = "PMP";

// The result is a view into the argument and must not outlive it. Blanks inside the text stay.
std::string_view trimBlanks(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Gives the factor from the unit to joules. The match is exact and case-sensitive, and the micro
// sign is U+00B5, not the Greek letter mu.
std::optional<double> unitFactor(std::string_view unit) {
    if (unit == "mJ") return 1e-3;
    if (unit == "uJ" || unit == "\u00B5J") return 1e-6;
    if (unit == "nJ") return 1e-9;
    return std::nullopt;
}

// Returns a reference so that the caller can add to the field in place.
double& fieldFor(ComponentPower& power, IOReportPowerProvider::ComponentKey key) {
    using Key = IOReportPowerProvider::ComponentKey;
    switch (key) {
        case Key::ecpu:
            return power.ecpuWatts;
        case Key::pcpu:
            return power.pcpuWatts;
        case Key::gpu:
            return power.gpuWatts;
        case Key::ane:
            return power.aneWatts;
        case Key::dram:
            return power.dramWatts;
    }
    return power.dramWatts;
}

void realSleep(Duration duration) {
    std::this_thread::sleep_for(duration);
}

// Sums one delta into a component sample. The two sets carry what has been logged already, so
// each unmapped channel and each unknown unit is reported once per provider.
struct PowerAccumulator {
    // Seconds the difference covers. sample() fills these members by position, so their order must
    // match its initialiser.
    double interval = 0;
    ComponentPower result = ComponentPower::zero;
    const Logger& log;
    std::set<std::string, std::less<>>& seenChannelNames;
    std::set<std::string, std::less<>>& seenUnknownUnits;

    void processChannel(const EnergyChannel& channel) {
        const auto outcome = IOReportPowerProvider::processChannel(
            channel.group, channel.name, channel.value, channel.unit.value_or(""), interval);
        using Kind = IOReportPowerProvider::ProcessChannelResult::Kind;
        if (outcome.kind == Kind::unknownUnit) {
            // The key joins unit and channel, so the same unit on a second channel is logged
            // again. insert() reports true only for a new key.
            if (seenUnknownUnits.insert(outcome.unit + "@" + outcome.name).second) {
                log.notice("unknown unit '{}' on channel '{}' \u2014 skipping", outcome.unit,
                           outcome.name);
            }
            return;
        }
        if (outcome.kind != Kind::watts) return;
        if (auto key = IOReportPowerProvider::componentForChannel(outcome.name)) {
            // Adds instead of assigning because several channels can map to one component: "ECPU0"
            // and "ECPU1" with 0.5 W each give 1 W.
            fieldFor(result, *key) += outcome.watts;
            return;
        }
        // Only the first sighting is logged, so the wattage in the message is that of one sample.
        if (seenChannelNames.insert(outcome.name).second) {
            log.notice(
                "unmapped IOReport channel '{}' ({} W) \u2014 contribution dropped from breakdown",
                outcome.name, formatFixed(outcome.watts, 2));
        }
    }
};

}  // namespace

IOReportPowerProvider::IOReportPowerProvider(const EnergyCountersLoader& loader,
                                             std::shared_ptr<Clock> clock, int osMajorVersion,
                                             Sleeper sleep)
    : clock_(std::move(clock)),
      osMajorVersion_(osMajorVersion),
      sleep_(sleep ? std::move(sleep) : realSleep) {
    for (const char* path : libraryPaths) {
        // An empty loader opens nothing, which ends in the same unavailable state as failing on
        // each path.
        library_ = loader ? loader(path) : nullptr;
        if (!library_) continue;
        log_.debug("init: dlopen ok @ {}", path);
        break;
    }
    if (!library_) {
        log_.error("init: dlopen failed on all candidate paths");
        return;
    }
    // The functions are checked before the first library call; if one is missing, no subscription
    // is attempted and isAvailable_ stays false.
    functionsResolved_ = std::all_of(
        std::begin(EnergyCounters::functionNames), std::end(EnergyCounters::functionNames),
        [this](const char* name) { return library_->hasFunction(name); });
    if (!functionsResolved_) {
        log_.error("init: dlsym failed for one or more required functions");
        return;
    }
    installSubscription(setupSubscriptionImpl(library_.get(), log_));
    log_.debug("init: subscription={}, subscribedChannels={}, isAvailable={}",
               subscription_ ? "ok" : "nil", subscribedChannels_ ? "ok" : "nil", isAvailable_);
}

IOReportPowerProvider::SubscriptionPair IOReportPowerProvider::setupSubscriptionImpl(
    EnergyCounters* library, const Logger& log) {
    // The empty pair makes installSubscription() mark the provider as unavailable.
    if (library == nullptr) return {};
    auto energyModel = library->copyChannelsInGroup(energyModelGroup);
    if (!energyModel) {
        log.error("setup: IOReportCopyChannelsInGroup(\"Energy Model\") returned nil");
        return {};
    }
    EnergyChannelSet channels = *energyModel;
    // This group is optional: if it is absent or the merge fails, the energy channels alone are
    // subscribed.
    if (auto pmp = library->copyChannelsInGroup(pmpGroup)) {
        if (auto merged = library->mergeChannels(*energyModel, *pmp)) channels = std::move(*merged);
    }
    auto subscribed = library->createSubscription(channels);
    return {std::move(subscribed.subscription), std::move(subscribed.channels)};
}

void IOReportPowerProvider::recreateSubscription() {
    installSubscription(setupSubscriptionImpl(functionsResolved_ ? library_.get() : nullptr, log_));
    // The count restarts whether or not the new subscription succeeded.
    consecutiveSampleFailures_ = 0;
    log_.notice("recreateSubscription: isAvailable={}", isAvailable_);
}

void IOReportPowerProvider::installSubscription(SubscriptionPair pair) {
    subscription_ = std::move(pair.subscription);
    subscribedChannels_ = std::move(pair.channels);
    // Both halves are needed, since each createSamples() call takes the subscription and its
    // channels.
    isAvailable_ = subscription_.has_value() && subscribedChannels_.has_value();
}

void IOReportPowerProvider::recordFailure(std::string_view failure) {
    ++consecutiveSampleFailures_;
    log_.error("sample: {} (consecutive failures: {})", failure, consecutiveSampleFailures_);
    // Failures 1 and 2 only count; the third goes on to resubscribe, which sets the count back to
    // 0.
    if (consecutiveSampleFailures_ < failuresBeforeResubscribing) return;
    log_.notice("sample: {} consecutive failures \u2014 recreating subscription",
                consecutiveSampleFailures_);
    recreateSubscription();
}

bool IOReportPowerProvider::canSample() const {
    return isAvailable_ && subscription_ && subscribedChannels_ && functionsResolved_ && library_;
}

std::optional<ComponentPower> IOReportPowerProvider::sample(double interval) {
    if (!canSample()) {
        log_.debug("sample: unavailable (isAvailable={})", isAvailable_);
        return std::nullopt;
    }
    // Taken before the first reading, while the end is taken after the second, so the window
    // includes the library calls as well as the pause.
    const MonotonicTime start = clock_->monotonicNow();
    auto first = library_->createSamples(*subscription_, *subscribedChannels_);
    if (!first) {
        recordFailure("IOReportCreateSamples (first) returned nil");
        return std::nullopt;
    }
    // Only ever 0.05 s in practice; the bound keeps the duration conversion defined.
    const double pause = std::isfinite(interval) ? std::clamp(interval, 0.0, 60.0) : 0.0;
    // An interval that is NaN or infinite gives a pause of 0, a negative one is raised to 0, and
    // 600 is cut to 60.
    sleep_(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(pause)));
    auto second = library_->createSamples(*subscription_, *subscribedChannels_);
    if (!second) {
        recordFailure("IOReportCreateSamples (second) returned nil");
        return std::nullopt;
    }
    // The measured time is used, not the requested one. The floor keeps the divisor above zero and
    // limits inflated results: 0.002 J over a measured 0.01 s is divided by 0.04 and gives 0.05 W
    // instead of 0.2 W.
    const double window = std::max(
        std::chrono::duration<double>(clock_->monotonicNow() - start).count(), minimumWindow_s);
    if (window >= sleepBoundary_s) {
        log_.notice("sample: skipping sleep-boundary sample (interval={}s)",
                    formatFixed(window, 6));
        // Both readings succeeded, so this is no library failure: the count is cleared even though
        // no sample is returned.
        consecutiveSampleFailures_ = 0;
        return std::nullopt;
    }
    auto delta = library_->createSamplesDelta(*first, *second);
    if (!delta) {
        recordFailure("IOReportCreateSamplesDelta returned nil");
        return std::nullopt;
    }
    PowerAccumulator accumulator{window, ComponentPower::zero, log_, loggedUnmappedChannels_,
                                 loggedUnknownUnits_};
    for (const auto& channel : *delta) accumulator.processChannel(channel);
    // Cleared only once the difference has been obtained, so a failure there still follows on from
    // earlier ones.
    consecutiveSampleFailures_ = 0;
    const ComponentPower result = supportedMeasurement(accumulator.result, osMajorVersion_);
    log_.debug("sample ok: ecpu={} pcpu={} gpu={} ane={} dram={}", formatFixed(result.ecpuWatts, 6),
               formatFixed(result.pcpuWatts, 6), formatFixed(result.gpuWatts, 6),
               formatFixed(result.aneWatts, 6), formatFixed(result.dramWatts, 6));
    return result;
}

std::optional<IOReportPowerProvider::ComponentKey> IOReportPowerProvider::componentForChannel(
    std::string_view name) {
    // The order matters for a name with several fragments: "GPU DRAM" maps to gpu. The search is
    // case-sensitive, and a plain "CPU" maps to nothing.
    static constexpr std::array<std::pair<std::string_view, ComponentKey>, 5> order{{
        {"ECPU", ComponentKey::ecpu},
        {"PCPU", ComponentKey::pcpu},
        {"GPU", ComponentKey::gpu},
        {"ANE", ComponentKey::ane},
        {"DRAM", ComponentKey::dram},
    }};
    for (const auto& [fragment, key] : order) {
        if (name.find(fragment) != std::string_view::npos) return key;
    }
    return std::nullopt;
}

ComponentPower IOReportPowerProvider::supportedMeasurement(const ComponentPower& sample,
                                                           int osMajorVersion) {
    ComponentPower result = sample;
    // GPU and neural engine watts take no part in the test: on major version 27, a sample with 3 W
    // for the GPU and 0 for the other three is flagged, while on 26 it is not.
    if (osMajorVersion >= stalledCountersFromMajorVersion && sample.ecpuWatts == 0 &&
        sample.pcpuWatts == 0 && sample.dramWatts == 0) {
        result.cpuAndMemoryAvailable = false;
    }
    return result;
}

IOReportPowerProvider::ProcessChannelResult IOReportPowerProvider::processChannel(
    const std::optional<std::string>& group, const std::optional<std::string>& name,
    std::int64_t raw, std::string_view unit, double interval) {
    using Kind = ProcessChannelResult::Kind;
    // Only this group adds watts, so channels of another group in the merged set are dropped here.
    if (!group || *group != energyModelGroup) return {};
    // Tested before the unit, so a channel that used no energy is not reported for an unknown
    // unit.
    if (!name || name->empty() || raw < 1) return {};
    const std::string_view trimmed = trimBlanks(unit);
    const auto factor = unitFactor(trimmed);
    if (!factor) return {Kind::unknownUnit, *name, std::string(trimmed), 0};
    // Written as a negation so that NaN is refused along with zero and negative intervals.
    if (!(interval > 0)) return {};
    // Energy in joules over seconds: 250 mJ in 0.05 s is 0.25 / 0.05 = 5 W.
    double watts = *factor * static_cast<double>(raw) / interval;
    // The negated test also catches NaN. Exactly 100 W is kept; 6000 mJ in 0.05 s would be 120 W
    // and becomes 0, still of kind watts.
    if (!(watts >= 0) || watts > maximumChannelWatts) watts = 0;
    return {Kind::watts, *name, "", watts};
}

}  // namespace pelmox
