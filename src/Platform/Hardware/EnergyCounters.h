#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox {

// One channel of the energy-counter library: its group, name and unit label (each may be
// missing, as the library answers them) and its counter. In a sample the counter is the total
// since some start; in a delta it is what accrued between two samples.
struct EnergyChannel {
    std::optional<std::string> group;
    std::optional<std::string> name;
    std::optional<std::string> unit;
    std::int64_t value = 0;

    bool operator==(const EnergyChannel&) const = default;
};

// A set of channels as the library hands them out (a group's channels, a merge, the channels
// a subscription covers, a sample, a delta): plain values the caller owns.
using EnergyChannelSet = std::vector<EnergyChannel>;

// A subscription to a set of channels; `id` is the library's own, never 0.
struct EnergySubscription {
    std::uint64_t id = 0;
};

// Our stand-in for the IOReport library that publishes the system's energy counters. A
// library object is what opening the library at one path gives; the provider looks its
// functions up by name (hasFunction) before calling any of them, as it would resolve symbols.
// Calls answer "nothing" (no value) exactly where the library's own functions return none.
// Thread-safe.
class EnergyCounters {
  public:
    // The library's function names, as the provider resolves them.
    static constexpr const char* functionNames[] = {
        "IOReportCopyChannelsInGroup",   "IOReportMergeChannels",
        "IOReportCreateSubscription",    "IOReportCreateSamples",
        "IOReportCreateSamplesDelta",    "IOReportChannelGetChannelName",
        "IOReportChannelGetGroup",       "IOReportChannelGetUnitLabel",
        "IOReportSimpleGetIntegerValue", "IOReportIterate",
    };

    virtual ~EnergyCounters() = default;

    virtual bool hasFunction(std::string_view name) const = 0;

    // The channels of `group` (no subgroup); no value when the group does not exist.
    virtual std::optional<EnergyChannelSet> copyChannelsInGroup(std::string_view group) = 0;
    // `first` followed by `second`; no value when they cannot be merged.
    virtual std::optional<EnergyChannelSet> mergeChannels(const EnergyChannelSet& first,
                                                          const EnergyChannelSet& second) = 0;

    struct Subscribed {
        std::optional<EnergySubscription> subscription;
        std::optional<EnergyChannelSet> channels;  // the channels the subscription covers
    };
    virtual Subscribed createSubscription(const EnergyChannelSet& channels) = 0;

    // The current counters of the subscribed channels; no value when the library cannot
    // sample (for example after the subscription was torn down underneath).
    virtual std::optional<EnergyChannelSet> createSamples(
        const EnergySubscription& subscription, const EnergyChannelSet& subscribedChannels) = 0;
    // later − earlier, channel by channel; no value when the two do not match.
    virtual std::optional<EnergyChannelSet> createSamplesDelta(const EnergyChannelSet& earlier,
                                                               const EnergyChannelSet& later) = 0;
};

// Opens the library at one path: null when nothing loadable is there. The provider tries the
// known paths in order.
using EnergyCountersLoader =
    std::function<std::shared_ptr<EnergyCounters>(const std::string& path)>;

}  // namespace pelmox
