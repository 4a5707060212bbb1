// query_power_history as an assistant calls it (240 points), over 30 days and over a year of
// 30-second samples (86,400 and 1,051,200 rows) in a real history store: wall-clock time per
// answer with the CPU time of the whole process, and the peak heap the call needs beyond what
// was allocated when it started (the read, the thinning, the coverage and the JSON answer).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <variant>

#include "HeapCounter.h"
#include "HistoryBenchHomes.h"
#include "Models/History/UnixTime.h"
#include "Services/MCP/PelmoxSnapshotProvider.h"
#include "Services/MCP/SnapshotValues.h"

namespace pelmox {
namespace {

using namespace bench;

void queryPowerHistory(benchmark::State& state, BenchHome& home, double lastSample) {
    PelmoxDatabase::setShared(home.sharedStore());
    const PelmoxSnapshotProvider provider(nullptr, nullptr);
    const auto from = SnapshotValues::isoText(dateFromUnixSeconds(kFirstSample).value());
    const auto to = SnapshotValues::isoText(dateFromUnixSeconds(lastSample).value());
    std::int64_t peak = 0;
    double count = 0;
    for (auto _ : state) {
        peak = std::max(peak, peakHeapOf([&] {
            const MCPToolOutcome outcome = provider.queryPowerHistory(from, to, 240);
            const JSONValue& answer = std::get<JSONValue>(outcome);
            count = *answer["count"]->asNumber();
            benchmark::DoNotOptimize(answer);
        }));
    }
    state.counters["samples"] = count;
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
    PelmoxDatabase::setShared(nullptr);
}

void BM_QueryPowerHistory30Days(benchmark::State& state) { queryPowerHistory(state, thirtyDays(), kLastSample); }
BENCHMARK(BM_QueryPowerHistory30Days)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_QueryPowerHistoryYear(benchmark::State& state) { queryPowerHistory(state, aYear(), kYearLast); }
BENCHMARK(BM_QueryPowerHistoryYear)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
