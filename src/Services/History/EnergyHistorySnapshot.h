#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Models/History/TrackedEnergyRecord.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Which energy rows: per process (process_energy by process_name) or per AI agent
// (ai_agent_energy by agent_id).
enum class EnergyHistoryKind { processes, agents };
inline constexpr std::size_t kEnergyHistoryKindCount = 2;

// One (time, watts) point of an energy series.
using EnergySeriesPoint = std::pair<WallTime, double>;
// Per identifier, its points in time order.
using EnergySeries = std::map<std::string, std::vector<EnergySeriesPoint>>;
// Per identifier, its energy over a queried range.
using EnergySummaries = std::map<std::string, TrackedEnergySummary>;

// What a caller of the energy-history cache asked for, independent of the clock: a rolling
// window named by its length in seconds, or a window named by a date. Two windows are equal
// when case and payload are equal (lengths as numbers, dates as instants).
class EnergyHistoryWindow {
public:
    enum class Case { rolling, day };

    static EnergyHistoryWindow rolling(double lengthSeconds) {
        return EnergyHistoryWindow(Case::rolling, lengthSeconds, WallTime{});
    }
    static EnergyHistoryWindow day(WallTime date) { return EnergyHistoryWindow(Case::day, 0, date); }

    Case windowCase() const { return case_; }
    double length() const { return length_; }  // rolling only
    WallTime date() const { return date_; }     // day only

    bool operator==(const EnergyHistoryWindow& other) const {
        if (case_ != other.case_) return false;
        return case_ == Case::rolling ? length_ == other.length_ : date_ == other.date_;
    }

    std::size_t hash() const;

private:
    EnergyHistoryWindow(Case windowCase, double length, WallTime date)
        : case_(windowCase), length_(length), date_(date) {}

    Case case_;
    double length_;
    WallTime date_;
};

// The answer of the energy-history cache: the watt series of the top identifiers and the
// summaries keyed by identifier. Both empty stands for "nothing" and for every failure.
struct EnergyHistorySnapshot {
    EnergySeries series;
    EnergySummaries summaries;

    bool operator==(const EnergyHistorySnapshot&) const = default;
};

}  // namespace pelmox
