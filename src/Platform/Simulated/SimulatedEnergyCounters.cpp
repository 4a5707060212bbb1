/*
 * Models energy counters that grow with the simulated machine's load and serves them through a
 * subscribe, sample and difference sequence. A fixed channel table drives it: it decides which
 * channels a group offers, which ones a subscription covers and how fast each counter climbs. A
 * caller copies a group's channels, may merge groups, subscribes, takes two samples and has them
 * subtracted. Counters move only inside a successful createSamples call, which first catches up
 * with the clock. One mutex guards the counters, the subscription count and the injected faults.
 */
#include "Platform/Simulated/SimulatedEnergyCounters.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

// One row ties a channel's description to its growth: watts are loadWatts times shareOfLoad, and
// units are watts times seconds times unitsPerJoule. At a load of 20 W, PCPU draws 6 W, so 2 s add
// 12 J, or 12000 mJ.
struct ChannelModel {
    const char* group;
    const char* name;
    std::optional<const char*> unit;
    double unitsPerJoule;
    double shareOfLoad;  // of the machine's load watts
    bool cpuOrMemory;    // stands still while the counters are stalled
};

// The shares add up to a little under the whole load: the display, storage and radios draw
// the rest outside the chip.
constexpr std::array<ChannelModel, 9> channelModels{{
    {"Energy Model", "ECPU", "mJ", 1e3, 0.07, true},
    {"Energy Model", "PCPU", "mJ", 1e3, 0.30, true},
    {"Energy Model", "GPU Energy", "nJ", 1e9, 0.16, false},
    {"Energy Model", "ANE", "mJ", 1e3, 0.02, false},
    {"Energy Model", "DRAM", "mJ", 1e3, 0.06, true},
    {"Energy Model", "ISP", "uJ", 1e6, 0.01, false},
    {"Energy Model", "DISP", std::nullopt, 1e3, 0.04, false},
    {"Energy Model", "SOC_AON", "pJ", 1e12, 0.005, false},
    {"PMP", "DRAM BW", "MB", 100, 0.06, false},
}};

// Matches the name alone, without its group. Names must therefore stay unique across groups, as
// the counters are keyed by name too.
const ChannelModel* modelFor(std::string_view name) {
    for (const auto& model : channelModels) {
        if (name == model.name) return &model;
    }
    return nullptr;
}

// A channel whose row has no unit keeps its unit unset, so readers can tell a missing label from a
// known one.
EnergyChannel describe(const ChannelModel& model) {
    EnergyChannel channel;
    channel.group = model.group;
    channel.name = model.name;
    if (model.unit) channel.unit = *model.unit;
    return channel;
}

bool sameChannel(const EnergyChannel& a, const EnergyChannel& b) {
    return a.group == b.group && a.name == b.name && a.unit == b.unit;
}

}  // namespace

EnergyCountersLoader SimulatedEnergyCounters::loader(std::shared_ptr<SimulatedMac> mac) {
    // The lambda shares ownership of the Mac, and each successful call builds a separate library
    // object with its own counters, subscriptions and faults.
    return [mac = std::move(mac)](const std::string& path) -> std::shared_ptr<EnergyCounters> {
        if (path != libraryPath) return nullptr;
        return std::make_shared<SimulatedEnergyCounters>(mac);
    };
}

SimulatedEnergyCounters::SimulatedEnergyCounters(std::shared_ptr<SimulatedMac> mac)
    : mac_(std::move(mac)) {}

double SimulatedEnergyCounters::channelWatts(const SimulatedMachine& machine,
                                             std::string_view channelName) {
    const ChannelModel* model = modelFor(channelName);
    if (model == nullptr) return 0;
    // The stall is judged at the moment of accrual. Time still moves on for a stalled counter, so
    // the energy of that stretch is not added later.
    if (model->cpuOrMemory && machine.system.cpuCountersStalled) return 0;
    return machine.loadWatts * model->shareOfLoad;
}

bool SimulatedEnergyCounters::hasFunction(std::string_view name) const {
    std::lock_guard lock(mutex_);
    // Removal wins over the list of known names.
    if (removedFunctions_.contains(name)) return false;
    return std::any_of(std::begin(functionNames), std::end(functionNames),
                       [name](const char* known) { return name == known; });
}

std::optional<EnergyChannelSet> SimulatedEnergyCounters::copyChannelsInGroup(
    std::string_view group) {
    std::lock_guard lock(mutex_);
    if (removedGroups_.contains(group)) return std::nullopt;
    EnergyChannelSet channels;
    for (const auto& model : channelModels) {
        if (group == model.group) channels.push_back(describe(model));
    }
    // A group without channels gets the same answer as a removed one, so callers never receive an
    // empty set.
    if (channels.empty()) return std::nullopt;
    return channels;
}

std::optional<EnergyChannelSet> SimulatedEnergyCounters::mergeChannels(
    const EnergyChannelSet& first, const EnergyChannelSet& second) {
    // Order is kept and duplicates are not dropped: the second set simply follows the first.
    EnergyChannelSet merged = first;
    merged.insert(merged.end(), second.begin(), second.end());
    return merged;
}

EnergyCounters::Subscribed SimulatedEnergyCounters::createSubscription(
    const EnergyChannelSet& channels) {
    std::lock_guard lock(mutex_);
    if (subscriptionsFail_) return {};
    EnergyChannelSet covered;
    for (const auto& channel : channels) {
        // Unnamed and unknown channels are left out of the covered set without failing the
        // subscription.
        if (channel.name && modelFor(*channel.name)) covered.push_back(channel);
    }
    // Counting before the id is taken makes the first id 1, which leaves 0 to mark an invalid
    // subscription in createSamples. Refused subscriptions are not counted.
    ++subscriptions_;
    return {EnergySubscription{static_cast<std::uint64_t>(subscriptions_)}, covered};
}

// Brings every counter up to the clock's present at the machine's present load.
void SimulatedEnergyCounters::accrueLocked() {
    const MonotonicTime now = mac_->clock()->monotonicNow();
    // The first call has no earlier time, so it only sets the starting point and adds nothing.
    const MonotonicTime from = accruedUntil_.value_or(now);
    // Taking the later time keeps the mark from moving back, so no stretch is counted twice.
    accruedUntil_ = std::max(now, from);
    const double seconds = std::chrono::duration<double>(now - from).count();
    if (!(seconds > 0)) return;
    const auto present = mac_->current();
    const auto& machine = present->machine;
    for (const auto& model : channelModels) {
        counters_[model.name].units +=
            channelWatts(machine, model.name) * seconds * model.unitsPerJoule;
    }
}

std::optional<EnergyChannelSet> SimulatedEnergyCounters::createSamples(
    const EnergySubscription& subscription, const EnergyChannelSet& subscribedChannels) {
    std::lock_guard lock(mutex_);
    // An injected failure returns before the accrual; the next successful sample then covers the
    // whole gap at the load it finds.
    if (failingSamples_ > 0) {
        --failingSamples_;
        return std::nullopt;
    }
    if (subscription.id == 0 || subscription.id > static_cast<std::uint64_t>(subscriptions_))
        return std::nullopt;
    accrueLocked();
    EnergyChannelSet sample = subscribedChannels;
    for (auto& channel : sample) {
        const auto found = channel.name ? counters_.find(*channel.name) : counters_.end();
        const double units = found == counters_.end() ? 0 : found->second.units;
        // Fractions are cut off only in the reported value. The counter keeps them, so small
        // amounts still add up over many samples.
        channel.value = truncatedInteger<std::int64_t>(units).value_or(0);
    }
    return sample;
}

std::optional<EnergyChannelSet> SimulatedEnergyCounters::createSamplesDelta(
    const EnergyChannelSet& earlier, const EnergyChannelSet& later) {
    {
        std::lock_guard lock(mutex_);
        if (failingDeltas_ > 0) {
            --failingDeltas_;
            return std::nullopt;
        }
    }
    // Both samples must list the same channels in the same order, since they are paired by
    // position. Readings of 12000 and 15000 give a delta of 3000.
    if (earlier.size() != later.size()) return std::nullopt;
    EnergyChannelSet delta = later;
    for (std::size_t i = 0; i < delta.size(); ++i) {
        if (!sameChannel(earlier[i], later[i])) return std::nullopt;
        delta[i].value = later[i].value - earlier[i].value;
    }
    return delta;
}

void SimulatedEnergyCounters::removeFunction(const std::string& name) {
    std::lock_guard lock(mutex_);
    removedFunctions_.insert(name);
}

void SimulatedEnergyCounters::removeGroup(const std::string& group) {
    std::lock_guard lock(mutex_);
    removedGroups_.insert(group);
}

void SimulatedEnergyCounters::setSubscriptionsFail(bool fail) {
    std::lock_guard lock(mutex_);
    subscriptionsFail_ = fail;
}

void SimulatedEnergyCounters::failNextSamples(int count) {
    std::lock_guard lock(mutex_);
    // Counts add up over repeated calls, and a negative one adds nothing: 2 and then 3 fail five
    // samples.
    failingSamples_ += std::max(count, 0);
}

void SimulatedEnergyCounters::failNextDeltas(int count) {
    std::lock_guard lock(mutex_);
    failingDeltas_ += std::max(count, 0);
}

int SimulatedEnergyCounters::subscriptionsCreated() const {
    std::lock_guard lock(mutex_);
    return subscriptions_;
}

}  // namespace pelmox
