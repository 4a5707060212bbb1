/*
 * Infers the charge limit from three sources in order: the defaults probe, the median of battery
 * percentages sampled while charging was paused, and percentages found in the power source texts.
 * Gate, reading and helper values arrive through the scheduler, update the state and each end in
 * recompute, which publishes only a changed result. The sample window covers one unbroken pause,
 * and probe answers are cached until the gate or helper input resets them or they grow too old.
 */
#include "Services/ChargeLimit/ChargeLimitInferrer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <regex>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {

void ImmediateChargeLimitScheduler::schedule(std::function<void()> work) {
    assert(mainQueue_->isCurrent() && "the immediate scheduler runs work on the main thread only");
    // The work runs before schedule returns, so a value is fully handled inside the publisher's
    // own send.
    work();
}

std::shared_ptr<ChargeLimitInferrer> ChargeLimitInferrer::create(Inputs inputs) {
    auto inferrer = std::make_shared<ChargeLimitInferrer>(Passkey{}, std::move(inputs));
    inferrer->subscribe();
    return inferrer;
}

ChargeLimitInferrer::ChargeLimitInferrer(Passkey, Inputs inputs) : inputs_(std::move(inputs)) {
    // The extra slot is for ingest, which appends a sample before it trims the window, so the
    // vector never has to grow.
    window_.reserve(windowMax + 1);
}

void ChargeLimitInferrer::subscribe() {
    std::weak_ptr<ChargeLimitInferrer> weak = weak_from_this();
    auto scheduler = inputs_.scheduler;
    // Each value is handed to the scheduler; work whose inferrer is gone does nothing.
    auto onMain = [weak, scheduler]<typename T>(void (ChargeLimitInferrer::*handler)(T)) {
        return [weak, scheduler, handler](const std::remove_cvref_t<T>& value) {
            scheduler->schedule([weak, handler, value] {
                if (auto self = weak.lock()) (self.get()->*handler)(value);
            });
        };
    };
    subscriptions_.push_back(inputs_.gateState.subscribe(onMain(&ChargeLimitInferrer::handleGate)));
    subscriptions_.push_back(inputs_.states.subscribe(onMain(&ChargeLimitInferrer::ingest)));
    subscriptions_.push_back(inputs_.helperEnabled.subscribe(onMain(&ChargeLimitInferrer::handleHelperEnabled)));
}

void ChargeLimitInferrer::handleGate(ChargeGateState state) {
    const ChargeGateState previous = std::exchange(lastGateState_, state);
    // A repeated paused keeps the samples; any other state drops them, so percentages from two
    // separate pauses never share a median.
    if (state != ChargeGateState::paused) window_.clear();
    // iopsFallback depends on the gate state. Without this reset, an unknown cached while charging
    // would still be returned after the gate turned paused, until it expired. It must come before
    // recompute.
    if (state != previous) invalidateProbeCaches();
    recompute();
}

void ChargeLimitInferrer::handleHelperEnabled(bool enabled) {
    helperOverride_ = enabled;
    // While the helper is enabled, recompute skips the defaults probe. Dropping the caches makes
    // the probe run afresh when the helper is disabled again, instead of returning an answer from
    // before.
    invalidateProbeCaches();
    recompute();
}

void ChargeLimitInferrer::ingest(const ChargeReading& reading) {
    // Plugged in, not charging and gate paused together mean that the battery is being held, so
    // its percentage lies near the limit. Other readings add no sample but still recompute, since
    // a cached probe answer may have expired.
    if (reading.externalConnected && !reading.isCharging && lastGateState_ == ChargeGateState::paused) {
        // A percentage that is not a finite number is no sample.
        if (auto percent = roundedInteger<int>(reading.batteryPercentage)) {
            window_.push_back(*percent);
            // Samples are kept in order of arrival, so erasing from the front drops the oldest.
            if (window_.size() > windowMax) window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(windowMax));
        }
    }
    recompute();
}

void ChargeLimitInferrer::invalidateProbeCaches() {
    cachedDefaults_ = {};
    cachedIops_ = {};
}

void ChargeLimitInferrer::recompute() {
    InferredLimit candidate = InferredLimit::unknown();
    if (!helperOverride_ && inputs_.defaultsProbe) candidate = memoised(cachedDefaults_, inputs_.defaultsProbe);
    if (candidate.isUnknown()) candidate = computeLimit();
    if (candidate == limit_.value()) return;
    limit_.send(candidate);
    const MonotonicTime now = inputs_.clock->monotonicNow();
    // The limit has already been sent; only the log line is held back. It is not made up for
    // later, because an unchanged candidate returns above before reaching this point.
    if (lastLoggedAt_ && now - *lastLoggedAt_ < logInterval) return;
    log_.debug("inferred limit: {}", candidate.text());
    lastLoggedAt_ = now;
}

InferredLimit ChargeLimitInferrer::computeLimit() {
    const auto fallback = [this] { return memoised(cachedIops_, [this] { return iopsFallback(); }); };
    if (window_.size() < windowMin) return fallback();
    const double median = medianValue(window_);
    for (int bucket : buckets) {
        // A median may be up to one point off, so for a bucket of 80 anything from 79 to 81
        // matches and 78.5 does not. If two buckets are in reach, the first in the table wins.
        if (std::abs(median - bucket) <= 1.0) return InferredLimit::inferred(bucket);
    }
    return fallback();
}

// An unknown answer is cached like any other, so a probe that finds nothing is not run again for
// each reading.
InferredLimit ChargeLimitInferrer::memoised(CachedProbe& cache, const std::function<InferredLimit()>& probe) {
    const MonotonicTime now = inputs_.clock->monotonicNow();
    if (cache.value && cache.takenAt && now - *cache.takenAt < probeCacheTTL) return *cache.value;
    cache.value = probe();
    cache.takenAt = now;
    return *cache.value;
}

// Takes a copy because sorting the window itself would destroy its order of arrival. The samples
// 79, 80, 81, 83 give (80 + 81) / 2 = 80.5. The list must not be empty, or middle - 1 would wrap
// around.
double ChargeLimitInferrer::medianValue(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    return (static_cast<double>(values[middle - 1]) + values[middle]) / 2.0;
}

// Gives an answer only while the gate is paused. Sources and keys are tried in order, and a text
// without a known bucket does not end the search.
InferredLimit ChargeLimitInferrer::iopsFallback() const {
    if (lastGateState_ != ChargeGateState::paused || !inputs_.powerSources) return InferredLimit::unknown();
    const auto sources = inputs_.powerSources->sourceDescriptions();
    if (!sources || sources->empty()) return InferredLimit::unknown();
    for (const auto& description : *sources) {
        const PropertyDictionary* dictionary = description ? description->dictionary() : nullptr;
        if (dictionary == nullptr) continue;
        for (std::string_view key : {"Power Source State", "Battery Provides Time Remaining"}) {
            const auto text = stringProperty(*dictionary, key);
            if (!text) continue;
            const InferredLimit found = parseBucket(*text);
            if (!found.isUnknown()) return found;
        }
    }
    return InferredLimit::unknown();
}

InferredLimit ChargeLimitInferrer::readDefaults(const SystemPreferences& preferences) {
    const auto number = systemChargeLimitPreference(preferences);
    if (!number) return InferredLimit::unknown();
    const auto rounded = roundedInteger<int>(*number);
    if (!rounded || *rounded >= 100) return InferredLimit::unknown();
    // Snapping allows no tolerance beyond rounding, unlike the median: 79.6 becomes 80 and is
    // accepted if that is a bucket, while 79.4 becomes 79 and is looked up as such.
    return snapToBucket(*number);
}

InferredLimit ChargeLimitInferrer::snapToBucket(double value) {
    const auto rounded = roundedInteger<int>(value);
    if (!rounded) return InferredLimit::unknown();
    if (std::find(buckets.begin(), buckets.end(), *rounded) == buckets.end()) return InferredLimit::unknown();
    return InferredLimit::inferred(*rounded);
}

// Looks only at the first percentage in the text: "Held at 80 %" yields 80, but "12% of 80%"
// yields 12 and is unknown unless 12 is a bucket. A single digit such as "5%" does not match.
InferredLimit ChargeLimitInferrer::parseBucket(std::string_view text) {
    static const std::regex pattern(R"((\d{2,3})\s*%)");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, pattern)) return InferredLimit::unknown();
    if (match.size() < 2 || match[1].length() == 0) return InferredLimit::unknown();
    // The pattern captures at most three digits, so the conversion cannot overflow or throw.
    const int value = std::stoi(match[1].str());
    if (std::find(buckets.begin(), buckets.end(), value) == buckets.end()) return InferredLimit::unknown();
    return InferredLimit::inferred(value);
}

}  // namespace pelmox
