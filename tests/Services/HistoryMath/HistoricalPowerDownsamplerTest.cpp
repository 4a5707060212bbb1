/*
 * Checks how a long series of power samples is thinned to a point budget without losing what a
 * chart needs: both ends, gaps, state changes and extremes. The first tests take the steps one at
 * a time, with small inputs whose picks can be worked out by hand. Random series then go through
 * the whole path, where the output is held against rules computed here, and the one-pass selection
 * against the two-pass one. Picks are compared as input indices, recovered from the timestamps, so
 * input times must be strictly ascending. The random generators have fixed seeds, so a failure
 * repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "Services/HistoryMath/HistoricalPowerDownsampler.h"

namespace pelmox {
namespace {

namespace Downsampler = HistoricalPowerDownsampler;
using std::chrono::seconds;
using Q = HistoricalValueQuality;

const WallTime downsampleStart = WallTime(seconds(1'700'000'000));

// The defaults describe a steady discharge, clear of the direction dead band. A series of them has
// no changes of its own, and each test adds just the features it is about.
PowerSample sampleAt(double offsetSeconds, double wattage = -5, double pct = 50) {
    PowerSample s;
    s.timestamp = downsampleStart + std::chrono::duration_cast<WallTime::duration>(
                           std::chrono::duration<double>(offsetSeconds));
    s.wattage = wattage;
    s.batteryPct = pct;
    return s;
}

// Evenly spaced samples 30 s apart with a constant reading.
std::vector<PowerSample> steadySeries(std::size_t n) {
    std::vector<PowerSample> samples;
    for (std::size_t i = 0; i < n; ++i) samples.push_back(sampleAt(30.0 * i));
    return samples;
}

// Input timestamps are strictly ascending, so a kept sample's timestamp names its input index.
std::size_t indexAt(const std::vector<PowerSample>& input, const PowerSample& kept) {
    const auto it =
        std::lower_bound(input.begin(), input.end(), kept.timestamp,
                         [](const PowerSample& s, WallTime t) { return s.timestamp < t; });
    // A timestamp that is not in the input gives input.size(), an index that no sample has, so an
    // invented sample shows up as a mismatch.
    if (it == input.end() || it->timestamp != kept.timestamp) return input.size();
    return static_cast<std::size_t>(it - input.begin());
}

// Turns the output into input positions in output order, so a wrong order or a duplicate stays
// visible.
std::vector<std::size_t> keptIndices(const std::vector<PowerSample>& input,
                                     const std::vector<PowerSample>& output) {
    std::vector<std::size_t> indices;
    for (const PowerSample& s : output) indices.push_back(indexAt(input, s));
    return indices;
}

TEST(HistoricalPowerDownsamplerTest, GapMarkingUsesTheStrictThreshold) {
    // The steps are 300, 301 and 30 s. Only the middle one is above the threshold.
    std::vector<PowerSample> input{sampleAt(0), sampleAt(300), sampleAt(601), sampleAt(631)};
    input[0].precededByGap = true;  // the first keeps whatever it had
    input[1].precededByGap = true;  // the others are recomputed
    const auto marked = Downsampler::markingGaps(input);
    ASSERT_EQ(marked.size(), 4u);
    EXPECT_TRUE(marked[0].precededByGap);
    EXPECT_FALSE(marked[1].precededByGap) << "300 s is not a gap";
    EXPECT_TRUE(marked[2].precededByGap) << "301 s is";
    EXPECT_FALSE(marked[3].precededByGap);

    std::vector<PowerSample> single{sampleAt(0)};
    single[0].precededByGap = true;
    EXPECT_TRUE(Downsampler::markingGaps(single)[0].precededByGap);
}

TEST(HistoricalPowerDownsamplerTest, SmallBudgetsKeepFirstAndLastAndCarryTheGap) {
    std::vector<PowerSample> input{sampleAt(0), sampleAt(30), sampleAt(60), sampleAt(1000),
                                   sampleAt(1030)};
    // Budgets below 2 act like 2, because both ends are always kept. The 940 s hole lies before
    // sample 3, which is dropped, so the next kept sample has to carry its flag.
    for (std::int64_t budget : {-5, 0, 1, 2}) {
        SCOPED_TRACE(budget);
        const auto out = Downsampler::downsample(input, budget);
        ASSERT_EQ(keptIndices(input, out), (std::vector<std::size_t>{0, 4}));
        EXPECT_FALSE(out[0].precededByGap);
        EXPECT_TRUE(out[1].precededByGap) << "the dropped sample 3 had the gap";
    }
    // Moves the last two samples up to a 30 s spacing. With no hole left, the same pick must come
    // without a flag.
    input[3] = sampleAt(90);
    input[4] = sampleAt(120);
    EXPECT_FALSE(Downsampler::downsample(input, 1)[1].precededByGap);
}

TEST(HistoricalPowerDownsamplerTest, SeriesWithinBudgetComesBackWholeAndMarked) {
    std::vector<PowerSample> input{sampleAt(0), sampleAt(30), sampleAt(400)};
    // The largest value makes sure that arithmetic on the budget does not overflow.
    for (std::int64_t budget : {std::int64_t{3}, std::int64_t{4}, INT64_MAX}) {
        SCOPED_TRACE(budget);
        const auto out = Downsampler::downsample(input, budget);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(keptIndices(input, out), (std::vector<std::size_t>{0, 1, 2}));
        EXPECT_TRUE(out[2].precededByGap);
    }
    EXPECT_TRUE(Downsampler::downsample({}, 10).empty());
}

// Of n unselected candidates, k are taken at positions round((n - 1) * j / (k - 1)), so the first
// and last are included; a single one comes from position n / 2. For k=4 of 10 that is 9 * j / 3,
// or 0, 3, 6, 9. With 3 already selected, the rest is 1, 2, 4, 5 and positions 0, 2, 3 give 1, 4,
// 5.
TEST(HistoricalPowerDownsamplerTest, AddEvenlyPositions) {
    struct Case {
        const char* name;
        std::vector<std::size_t> preselected;
        std::vector<std::size_t> candidates;
        std::int64_t maximumAdded;
        // Bounds the whole selection, including what was in it before, whereas maximumAdded counts
        // new indices only. With 0 and 9 selected and a limit of 3, one index may still be added:
        // position 6 / 2 = 3, which is candidate 4.
        std::int64_t hardLimit;
        std::vector<std::size_t> expected;  // the whole selection afterwards
    } cases[] = {
        {"k=1 of 4 takes position 2", {}, {10, 11, 12, 13}, 1, 100, {12}},
        {"k=3 of 5", {}, {1, 2, 3, 4, 5}, 3, 100, {1, 3, 5}},
        {"halves round up", {}, {0, 1, 2, 3, 4, 5}, 3, 100, {0, 3, 5}},  // 2.5 -> 3
        {"k=4 of 10", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, 100, {0, 3, 6, 9}},
        {"selected ones are not candidates", {3}, {1, 2, 3, 4, 5}, 3, 100, {1, 3, 4, 5}},
        {"hard limit caps", {0, 9}, {1, 2, 3, 4, 5, 6}, 10, 3, {0, 4, 9}},
        {"full selection adds nothing", {0, 9}, {1, 2, 3}, 10, 2, {0, 9}},
        {"k at least the rest adds all", {}, {2, 4, 6}, 3, 100, {2, 4, 6}},
        {"nothing asked", {}, {2, 4, 6}, 0, 100, {}},
        {"negative asked", {}, {2, 4, 6}, -3, 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Downsampler::IndexSelection selection(20);
        for (std::size_t i : c.preselected) selection.insert(i);
        Downsampler::addEvenly(selection, c.candidates, c.maximumAdded, c.hardLimit);
        EXPECT_EQ(selection.ascending(), c.expected);
        // The size is tracked separately from the listing, so both have to agree.
        EXPECT_EQ(selection.size(), c.expected.size());
    }
}

// The even fill steps over the already selected candidates by position; it must choose what
// listing the unselected candidates and taking the evenly spaced ones chooses.
TEST(HistoricalPowerDownsamplerTest, AddEvenlyMatchesListingTheRest) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 300; ++round) {
        const std::size_t n = 1 + rng() % 700;
        Downsampler::IndexSelection selection(n);
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < n; ++i) {
            if (rng() % 3 == 0) candidates.push_back(i);
            // Drawn independently of the candidates, so the selection also holds indices that are
            // not candidates and must not affect the positions.
            if (rng() % 17 == 0) selection.insert(i);
        }
        // Now and then forces the first or last candidate to be taken already, so that stepping
        // over selected ones is also tried at both ends.
        if (!candidates.empty() && round % 4 == 0) selection.insert(candidates.front());
        if (!candidates.empty() && round % 5 == 0) selection.insert(candidates.back());
        // Ranges from -5 to 54, so requests for nothing or less occur. The hard limit below starts
        // at the current size, which covers a selection that is already full.
        const auto maximumAdded = static_cast<std::int64_t>(rng() % 60) - 5;
        const auto hardLimit = static_cast<std::int64_t>(selection.size() + rng() % 80);
        SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " asked "
                                        << maximumAdded << " limit " << hardLimit);

        std::vector<std::size_t> rest;
        for (std::size_t c : candidates) {
            if (!selection.contains(c)) rest.push_back(c);
        }
        std::vector<std::size_t> expected = selection.ascending();
        // The smallest of what was asked, the room left and the candidates left. A negative value
        // simply means that the loop below does not run.
        const std::int64_t k = std::min({maximumAdded,
                                         hardLimit - static_cast<std::int64_t>(selection.size()),
                                         static_cast<std::int64_t>(rest.size())});
        for (std::int64_t j = 0; j < k; ++j) {
            std::size_t position = static_cast<std::size_t>(j);
            // When all the rest fits, position j is taken as it is. Otherwise the spacing is more
            // than 1, so rounding cannot hit a position twice. The case k == 1 is separate because
            // k - 1 would be a zero divisor.
            if (static_cast<std::size_t>(k) < rest.size()) {
                position = k == 1 ? rest.size() / 2
                                  : static_cast<std::size_t>(std::llround(
                                        static_cast<double>(rest.size() - 1) * j / (k - 1)));
            }
            expected.push_back(rest[position]);
        }
        std::sort(expected.begin(), expected.end());

        Downsampler::addEvenly(selection, candidates, maximumAdded, hardLimit);
        EXPECT_EQ(selection.ascending(), expected);
    }
}

// Gap flags of kept samples ask whether any index in a range is set, word by word.
TEST(HistoricalPowerDownsamplerTest, AnyInMatchesCheckingEachIndex) {
    std::mt19937_64 rng(11);
    // Sizes just below, at and above 64 put the range ends on both sides of a word boundary.
    for (const std::size_t n : {1u, 63u, 64u, 65u, 200u, 700u}) {
        // The percentage of indices set: none, a few scattered ones, or many.
        for (const int density : {0, 1, 40}) {
            Downsampler::IndexSelection bits(n);
            for (std::size_t i = 0; i < n; ++i) {
                if (density > 0 && static_cast<int>(rng() % 100) < density) bits.insert(i);
            }
            // The strides grow with the distance, which keeps the number of ranges small while
            // short ones are still tried closely. Ranges with first equal to end are included and
            // must give false.
            for (std::size_t first = 0; first <= n; first += 1 + first / 16) {
                for (std::size_t end = first; end <= n; end += 1 + (end - first) / 8) {
                    bool expected = false;
                    for (std::size_t i = first; i < end; ++i) expected = expected || bits.contains(i);
                    EXPECT_EQ(bits.anyIn(first, end), expected)
                        << "n " << n << " [" << first << ", " << end << ")";
                }
            }
        }
    }
}

// The result is the sign of the power, but 0 up to and including 0.5 W either way, so noise around
// zero does not count as a change of direction.
TEST(HistoricalPowerDownsamplerTest, BatteryDirectionHasADeadBand) {
    struct Case {
        double watts;
        int direction;
    } cases[] = {{0.51, 1}, {0.5, 0}, {0, 0}, {-0.5, 0}, {-0.51, -1}, {60, 1}, {-8, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watts);
        EXPECT_EQ(Downsampler::batteryDirection(c.watts), c.direction);
    }
}

TEST(HistoricalPowerDownsamplerTest, ExtremesPerBucketAndSeries) {
    auto input = steadySeries(100);
    Downsampler::IndexSelection flat(input.size());
    // A low and a high for each of 17 series make 34 points per bucket, so a budget of 68 pays for
    // two buckets.
    Downsampler::addExtremes(flat, input, 68);
    // Two buckets [0, 50) and [50, 100); equal values give each bucket's first index once, and
    // the all-absent optional series give nothing.
    EXPECT_EQ(flat.ascending(), (std::vector<std::size_t>{0, 50}));

    input[10].wattage = -40;  // a deep discharge spike
    input[20].wattage = -40;  // tie: the earlier one wins
    input[30].wattage = 2;
    input[70].batteryPct = 49;
    input[80].gpuW = 7;  // the only present value of its series
    input[90].gpuW = std::numeric_limits<double>::quiet_NaN();  // ignored
    input[95].ecpuW = 1;  // component total series (sum of present parts)
    input[96].ecpuW = 1;
    input[96].dramW = 0.5;
    Downsampler::IndexSelection all(input.size());
    Downsampler::addExtremes(all, input, 68);
    // In the first bucket, wattage gives 10 and 30, and the flat percentage gives 0. In the
    // second, flat wattage gives 50, percentage gives 70 as the low and 50 as the high, and gpuW
    // gives 80. The tied ecpuW gives 95, dramW gives 96, and the component total runs from 1 at 95
    // to 7 at 80.
    EXPECT_EQ(all.ascending(), (std::vector<std::size_t>{0, 10, 30, 50, 70, 80, 95, 96}));

    // Budget for one series in one bucket: only the wattage extremes count.
    Downsampler::IndexSelection few(input.size());
    // Two points pay for one low and one high over all 100 samples, and wattage is the first
    // series in line.
    Downsampler::addExtremes(few, input, 2);
    EXPECT_EQ(few.ascending(), (std::vector<std::size_t>{10, 30}));
    Downsampler::IndexSelection none(input.size());
    Downsampler::addExtremes(none, input, 0);
    EXPECT_EQ(none.size(), 0u);
}

TEST(HistoricalPowerDownsamplerTest, EvenFillSpacesOverTheIndicesNotYetTaken) {
    // Budget 10: no structure; 8 points left give one bucket of 4 series; the battery power's
    // extremes (200, 500) join 0 and 999, and 6 evenly spaced indices of the 996 others follow:
    // positions 0, 199, 398, 597, 796, 995 among 1-199, 201-499, 501-998.
    auto input = steadySeries(1000);
    // Both readings are discharges beyond the dead band, so they are extremes of the series
    // without being changes of direction.
    input[200].wattage = -1;
    input[500].wattage = -30;
    const auto kept = keptIndices(input, Downsampler::downsample(input, 10));
    // The positions skip 0, 200 and 500, which are taken: position 199 lands on index 201,
    // position 597 on 600 and position 995 on 998.
    EXPECT_EQ(kept, (std::vector<std::size_t>{0, 1, 200, 201, 400, 500, 600, 799, 998, 999}));
}

TEST(HistoricalPowerDownsamplerTest, KeepsStateQualityAndDirectionChanges) {
    auto input = steadySeries(2000);
    // The three changes lie far apart, so each pair of kept samples can be traced to one of them.
    for (std::size_t i = 700; i < 2000; ++i) input[i].externalConnected = true;
    for (std::size_t i = 1200; i < 2000; ++i) input[i].componentQuality = Q::measured;
    for (std::size_t i = 1500; i < 2000; ++i) input[i].wattage = 20;  // discharge to charge
    const auto kept = keptIndices(input, Downsampler::downsample(input, 120));
    // Both sides of a change are needed, the last sample before it and the first one after it.
    // With only one of them, the step would be drawn at the wrong place.
    for (std::size_t i : {699u, 700u, 1199u, 1200u, 1499u, 1500u}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), i));
    }
}

TEST(HistoricalPowerDownsamplerTest, StructuralPointsLeaveRoomForSpikes) {
    // A gap before every other sample asks for far more structural points than the budget.
    std::vector<PowerSample> input;
    // The step before an odd index is 200 s and before an even one 400 s, so 2499 of the 5000
    // samples follow a gap.
    for (std::size_t i = 0; i < 5000; ++i) input.push_back(sampleAt(200.0 * i + 200.0 * (i / 2)));
    input[3333].wattage = -90;
    input[4444].batteryPct = 1;
    const auto out = Downsampler::downsample(input, 200);
    // With so much to choose from, the budget is used up completely but not exceeded.
    EXPECT_EQ(out.size(), 200u);
    const auto kept = keptIndices(input, out);
    EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), 3333u));
    EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), 4444u));
}

// --- Invariants over random input ---

constexpr double kDownsampleNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDownsampleInfinity = std::numeric_limits<double>::infinity();

// Absent with the chance left over from presentChance. Present values are NaN in 1% of cases,
// infinite in 0.3%, split between both signs, and zero or negative in 0.7%. The rest lie between
// 0.5 and 1.5 times the mean, with about one in a hundred multiplied by ten as a spike.
std::optional<double> randomOptional(std::mt19937_64& rng, double presentChance, double mean) {
    std::uniform_real_distribution<double> unit(0, 1);
    if (unit(rng) >= presentChance) return std::nullopt;
    const double odd = unit(rng);
    if (odd < 0.01) return kDownsampleNaN;
    if (odd < 0.013) return odd < 0.0115 ? kDownsampleInfinity : -kDownsampleInfinity;
    if (odd < 0.02) return -mean * unit(rng);  // below every usual value
    return mean * (0.5 + unit(rng)) * (unit(rng) < 0.01 ? 10 : 1);
}

// Walks through time and keeps the charging state, external power and quality until a rare change,
// so the runs resemble a recorded history. Time grows by at least one second per sample, which
// indexAt() relies on.
std::vector<PowerSample> randomSeries(std::mt19937_64& rng, std::size_t n) {
    std::uniform_real_distribution<double> unit(0, 1);
    // Each optional series is present always, never or sometimes, decided per run.
    std::vector<double> presence;
    // One entry for each of the 14 optional fields listed further down; both are indexed by k.
    for (int i = 0; i < 14; ++i) presence.push_back(std::array{0.0, 0.6, 1.0}[rng() % 3]);
    std::vector<PowerSample> samples;
    double t = 0;
    double watts = -6;
    double pct = 60;
    bool charging = false;
    bool external = false;
    Q quality = Q::measured;
    for (std::size_t i = 0; i < n; ++i) {
        // About 3% of the steps are gaps of 301 s or more. The others are whole seconds from 1 to
        // 60.
        t += unit(rng) < 0.03 ? 301 + unit(rng) * 5000 : 1 + std::floor(unit(rng) * 60);
        if (unit(rng) < 0.01) external = !external;
        // Charging can switch on only while external power is present.
        if (unit(rng) < 0.01) charging = external && !charging;
        if (unit(rng) < 0.005) {
            quality = std::array{Q::measured, Q::rejected, Q::inferred}[rng() % 3];
        }
        // Charging gives 5 to 45 W and discharging -1 to -16 W, both outside the dead band, so a
        // switch of state is also a change of direction.
        watts = charging ? 5 + unit(rng) * 40 : -(1 + unit(rng) * 15);
        if (unit(rng) < 0.002) watts *= 8;  // spike
        pct = std::clamp(pct + watts / 500, 0.0, 100.0);
        PowerSample s = sampleAt(t, watts, pct);
        // Only the stored reading is spoiled. The percentage was worked out from the good value
        // before, so a NaN does not carry over into the following samples.
        if (unit(rng) < 0.003) s.wattage = std::array{kDownsampleNaN, kDownsampleInfinity}[rng() % 2];
        std::optional<double>* optionals[] = {&s.ecpuW,
                                              &s.pcpuW,
                                              &s.gpuW,
                                              &s.aneW,
                                              &s.dramW,
                                              &s.systemLoadW,
                                              &s.powerInW,
                                              &s.temperatureC,
                                              &s.systemTotalW,
                                              &s.batteryRailW,
                                              &s.dcInW,
                                              &s.thunderboltLeftW,
                                              &s.thunderboltRightW,
                                              &s.pdBrightnessW};
        // Each field gets its own mean, from 1 to 14, so that mixing up two fields would change
        // the range of both.
        for (std::size_t k = 0; k < std::size(optionals); ++k) {
            *optionals[k] = randomOptional(rng, presence[k], 1 + k);
        }
        s.isCharging = charging;
        s.externalConnected = external;
        s.componentQuality = quality;
        s.precededByGap = unit(rng) < 0.1;  // stale flags must not leak through
        samples.push_back(s);
    }
    return samples;
}

// The value series that must keep their extremes, read independently of the code under test.
std::vector<std::function<std::optional<double>(const PowerSample&)>> valueSeries() {
    using S = const PowerSample&;
    // The battery power has to stay first, because checkInvariants() looks at the first series
    // alone when the budget is small.
    return {
        [](S s) { return std::optional<double>(s.wattage); },
        [](S s) { return std::optional<double>(s.batteryPct); },
        [](S s) { return s.ecpuW; },
        [](S s) { return s.pcpuW; },
        [](S s) { return s.gpuW; },
        [](S s) { return s.aneW; },
        [](S s) { return s.dramW; },
        [](S s) { return s.systemLoadW; },
        [](S s) { return s.powerInW; },
        [](S s) { return s.temperatureC; },
        [](S s) { return s.systemTotalW; },
        [](S s) { return s.batteryRailW; },
        [](S s) { return s.dcInW; },
        [](S s) { return s.thunderboltLeftW; },
        [](S s) { return s.thunderboltRightW; },
        [](S s) { return s.pdBrightnessW; },
        [](S s) -> std::optional<double> {
            // The total is absent only if all five parts are. A NaN in a part makes the sum NaN,
            // and finiteRange() then skips that sample.
            if (!s.ecpuW && !s.pcpuW && !s.gpuW && !s.aneW && !s.dramW) return std::nullopt;
            return s.ecpuW.value_or(0) + s.pcpuW.value_or(0) + s.gpuW.value_or(0) +
                   s.aneW.value_or(0) + s.dramW.value_or(0);
        },
    };
}

// Gives the lowest and highest finite value. A series without one gives infinity and minus
// infinity, which compares equal for input and output if both have none.
std::pair<double, double> finiteRange(
    const std::vector<PowerSample>& samples,
    const std::function<std::optional<double>(const PowerSample&)>& series) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const PowerSample& s : samples) {
        const auto v = series(s);
        if (!v || !std::isfinite(*v)) continue;
        lo = std::min(lo, *v);
        hi = std::max(hi, *v);
    }
    return {lo, hi};
}

// Tests one result against rules that hold for every input: size, both ends, order, unchanged
// battery power, gap flags and extremes. Its fatal assertions return only from here, so the caller
// has to check for them.
void checkInvariants(const std::vector<PowerSample>& input, std::int64_t budget) {
    const auto out = Downsampler::downsample(input, budget);
    const std::size_t limit = static_cast<std::size_t>(std::max<std::int64_t>(budget, 2));
    if (input.size() <= limit) {
        ASSERT_EQ(out.size(), input.size());
    } else {
        ASSERT_LE(out.size(), limit);
    }
    ASSERT_EQ(out.front().timestamp, input.front().timestamp);
    ASSERT_EQ(out.back().timestamp, input.back().timestamp);

    // Gap flags as they should be after marking, worked out here.
    std::vector<bool> gap(input.size());
    // The first sample has no predecessor to measure from, so it keeps the flag it came with. The
    // others are worked out from the timestamps, whatever stale flag they carry.
    gap[0] = input[0].precededByGap;
    for (std::size_t i = 1; i < input.size(); ++i) {
        gap[i] = input[i].timestamp - input[i - 1].timestamp > seconds(300);
    }
    std::size_t previous = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::size_t index = indexAt(input, out[k]);
        ASSERT_LT(index, input.size());
        if (k > 0) {
            ASSERT_GT(index, previous) << "ascending, no duplicates";
        }
        // NaN is not equal to itself, so two NaN readings count as the same value.
        EXPECT_TRUE(out[k].wattage == input[index].wattage ||
                    (std::isnan(out[k].wattage) && std::isnan(input[index].wattage)));
        // A kept sample answers for each input after the previous kept one, up to and including
        // itself. With 0 and 4 kept and a gap before 3, the range 1 to 4 contains the gap, so the
        // flag must be set.
        const std::size_t from = k == 0 ? index : previous + 1;
        const bool expected =
            std::any_of(gap.begin() + from, gap.begin() + index + 1, [](bool g) { return g; });
        EXPECT_EQ(out[k].precededByGap, expected) << "output " << k << ", input " << index;
        previous = index;
    }

    // Every series keeps its extremes once the extreme step has room for all of them; the
    // battery power keeps them from a budget of 8 on.
    const auto series = valueSeries();
    // A limit below 8 checks no series, 8 to 135 just the battery power, and 136 or more all 17.
    // An input that fits the limit comes back whole and needs no such check.
    const std::size_t checked = limit >= 136 ? series.size() : limit >= 8 ? 1 : 0;
    for (std::size_t s = 0; s < checked && input.size() > limit; ++s) {
        SCOPED_TRACE(testing::Message() << "series " << s);
        EXPECT_EQ(finiteRange(out, series[s]), finiteRange(input, series[s]));
    }
}

TEST(HistoricalPowerDownsamplerTest, InvariantsOverRandomInput) {
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        std::mt19937_64 rng(seed);
        // Every fourth seed may go up to 8001 samples, the others up to 1501.
        const std::size_t n = 2 + rng() % (seed % 4 == 0 ? 8000 : 1500);
        const auto input = randomSeries(rng, n);
        const auto size = static_cast<std::int64_t>(n);
        // The last two sit right at the border: size - 1 has to drop something as long as it is at
        // least 2, and size has to keep everything.
        const std::int64_t budgets[] = {0, 3, 8, 33, 120, 136, 240, 1000, size - 1, size};
        for (std::int64_t budget : budgets) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << " n " << n << " budget " << budget);
            checkInvariants(input, budget);
            // A fatal failure ended only the helper. Stopping here keeps one broken case from
            // repeating for the remaining budgets and seeds.
            if (HasFatalFailure()) return;
        }
    }
}

// One pass over the samples, with the extremes of every possible bucket layout tracked per
// segment, chooses exactly what scanning the buckets after the structural step chooses.
TEST(HistoricalPowerDownsamplerTest, OnePassChoosesWhatTwoPassesChoose) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        std::mt19937_64 rng(seed);
        const std::size_t n = 3 + rng() % (seed % 4 == 0 ? 8000 : 2000);
        const auto input = randomSeries(rng, n);
        for (std::int64_t budget : {3, 4, 35, 68, 120, 200, 240, 500, 1100}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " n " << n << " budget " << budget);
            const auto expected = Downsampler::downsampleInTwoPasses(input, budget);
            EXPECT_EQ(keptIndices(input, Downsampler::downsample(input, budget)),
                      keptIndices(input, expected));
            // The one-pass object is tried only when samples have to be dropped. For shorter
            // inputs, the comparison of the two functions above is enough.
            if (static_cast<std::size_t>(budget) >= n) continue;
            // Needs the number of samples in advance, since it decides on each one as it comes by
            // and never sees the whole series.
            Downsampler::OnePassSelection pass(n, budget);
            ASSERT_TRUE(pass.available());
            for (const PowerSample& sample : input) pass.add(sample);
            const auto picks = pass.finish();
            ASSERT_EQ(picks.size(), expected.size());
            for (std::size_t i = 0; i < picks.size(); ++i) {
                // The flags are compared here because the comparison of indices above says nothing
                // about them.
                EXPECT_EQ(picks[i].precededByGap, expected[i].precededByGap) << i;
            }
            // Runs of samples given together, of odd lengths and mixed with single ones, choose
            // the same.
            Downsampler::OnePassSelection inRuns(n, budget);
            for (std::size_t at = 0; at < n;) {
                // About a third of the rounds take a single sample, the rest a run of 0 to 89, cut
                // off at the end of the input. A length of 0 passes an empty run, which must
                // change nothing, and the loop then draws again.
                const std::size_t length = std::min<std::size_t>(n - at, rng() % 3 == 0 ? 1 : rng() % 90);
                if (length == 1) {
                    inRuns.add(input[at]);
                } else {
                    inRuns.add(std::span(input).subspan(at, length));
                }
                at += length;
            }
            // Compared with the picks of the sample-by-sample pass, index by index, so the way the
            // input is divided must not influence the choice.
            const auto runPicks = inRuns.finish();
            ASSERT_EQ(runPicks.size(), picks.size());
            for (std::size_t i = 0; i < picks.size(); ++i) {
                EXPECT_EQ(runPicks[i].index, picks[i].index) << i;
                EXPECT_EQ(runPicks[i].precededByGap, picks[i].precededByGap) << i;
            }
        }
    }
    // A budget with thousands of bucket layouts is left to two passes.
    EXPECT_FALSE(Downsampler::OnePassSelection(1'000'000, 20'000).available());
}

// A missing part counts as 0 in the component total: the sample that lacks one holds the total's
// extreme although every part there lies within the other samples' range.
TEST(HistoricalPowerDownsamplerTest, TotalWithAMissingPartKeepsItsExtreme) {
    struct Case {
        const char* name;
        double dramW;  // in every sample but the odd one, which has no DRAM reading
        std::size_t oddOne;
    };
    // 1+1+1+1+1 = 5 everywhere, 4 at the odd one (the low); 1+1+1+1-1 = 3, 4 there (the high).
    for (const Case& c : {Case{"low", 1.0, 1234}, Case{"high", -1.0, 777}}) {
        // Each part is constant wherever it is present, so no single series marks the odd sample
        // as an extreme. Only the total does.
        SCOPED_TRACE(c.name);
        std::vector<PowerSample> input;
        for (std::size_t i = 0; i < 2000; ++i) {
            PowerSample s = sampleAt(30.0 * static_cast<double>(i));
            s.ecpuW = s.pcpuW = s.gpuW = s.aneW = 1.0;
            // The odd sample has no dramW value at all, which is different from a reading of 0,
            // although the total counts both alike.
            if (i != c.oddOne) s.dramW = c.dramW;
            input.push_back(s);
        }
        // The samples are 30 s apart and have no changes of state, quality or direction, so the
        // odd one gets no help from the structural step.
        const auto kept = keptIndices(input, Downsampler::downsample(input, 240));
        EXPECT_NE(std::find(kept.begin(), kept.end(), c.oddOne), kept.end());
    }
}

}  // namespace
}  // namespace pelmox
