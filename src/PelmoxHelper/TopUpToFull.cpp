/*
 * Runs a top-up as a chain of stored state, a charging release and a polling timer. start() ends
 * whatever else drives charging, resumes it, records the top-up and hands a fresh generation
 * number to watch(). Each tick compares that number with the current one, then ends the top-up at
 * full charge or at the tick limit. finish() and cancel() both clear topUpActive, persist, and
 * restart enforcement if a limit is set.
 */
#include "PelmoxHelper/TopUpToFull.h"

namespace pelmox {

TopUpToFull::TopUpToFull(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys,
                         const HelperSensors& sensors, ClamshellKeepAwake& clamshell, ForceDischarge& discharge,
                         ChargeLimitEnforcer& charge, LeftOverChargeBlock& leftOver, TopUpGeneration& generation)
    : context_(context),
      store_(store),
      keys_(keys),
      sensors_(sensors),
      clamshell_(clamshell),
      discharge_(discharge),
      charge_(charge),
      leftOver_(leftOver),
      generation_(generation) {}

void TopUpToFull::start(const HelperSuccessReply& reply) {
    charge_.stop();
    const HelperCapabilities caps = keys_.capabilities();
    keys_.writeDischargeOff(caps);
    clamshell_.disarm();
    discharge_.releaseAssertion();
    if (store_.snapshot().forceDischargeActive) {
        store_.mutate([](HelperState& s) { s.forceDischargeActive = false; });  // no abort sentence
    }
    // On failure the command ends here: no top-up is recorded and no watcher starts.
    if (const auto failed = charge_.writeResume(caps)) {
        reply(false, failed->helperError());
        return;
    }
    leftOver_.settle();
    const HelperDate now = context_.nowDate();
    store_.mutate([&](HelperState& s) {
        s.lastWriteAt = now;
        s.topUpActive = true;
    });
    store_.persist();
    // Outdates the watcher of an earlier top-up; the new one carries this number.
    const std::uint64_t generation = generation_.supersede();
    reply(true, std::nullopt);
    watch(generation);
}

void TopUpToFull::watch(std::uint64_t generation) {
    const std::int64_t restoreLimit = store_.snapshot().chargeLimit;
    stopWatching();
    // Shared with the callback so the count survives between ticks; it reaches tick() as 1 the
    // first time.
    auto ticks = std::make_shared<std::int64_t>(0);
    watcher_ = context_.startTimer(ChargeLimitEnforcer::pollingInterval, ChargeLimitEnforcer::pollingInterval,
                                   [this, generation, restoreLimit, ticks] { tick(generation, restoreLimit, ++*ticks); });
}

void TopUpToFull::tick(std::uint64_t generation, std::int64_t restoreLimit, std::int64_t tickCount) {
    if (generation_.current() != generation) {
        context_.log.notice("top-off restore loop superseded — bailing");
        stopWatching();
        return;
    }
    const auto capacity = sensors_.batteryPercent();
    // A missing reading isn't taken as full; polling goes on until the limit.
    if (capacity && *capacity >= 100) {
        finish(restoreLimit);
        context_.log.notice("top-off complete — restored limit {}", restoreLimit);
        return;
    }
    if (tickCount < tickLimit) return;
    context_.log.error("top-off restore loop timed out without reaching 100% — restoring limit");
    finish(restoreLimit);
}

void TopUpToFull::finish(std::int64_t restoreLimit) {
    stopWatching();
    store_.mutate([](HelperState& s) { s.topUpActive = false; });
    store_.persist();
    if (store_.snapshot().hasLimitSet()) charge_.start(restoreLimit);
}

void TopUpToFull::cancel(const HelperSuccessReply& reply) {
    if (store_.snapshot().topUpActive) {
        // The timer isn't cancelled here. If its watcher began under generation 7, this makes 8
        // current, and the next tick sees the difference and stops itself.
        generation_.supersede();
        const std::int64_t limit = store_.snapshot().chargeLimit;
        const HelperDate now = context_.nowDate();
        store_.mutate([&](HelperState& s) {
            s.topUpActive = false;
            s.lastWriteAt = now;
        });
        store_.persist();
        if (store_.snapshot().hasLimitSet()) charge_.start(limit);
    }
    reply(true, std::nullopt);
}

void TopUpToFull::stopWatching() {
    if (!watcher_) return;
    watcher_->cancel();
    watcher_.reset();
}

}  // namespace pelmox
