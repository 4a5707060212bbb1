#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Models/History/TrackedEnergyRecord.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/TimerSource.h"
#include "Platform/Logging/Logger.h"
#include "Services/Attribution/EnergyIntegrator.h"
#include "Services/Attribution/RecentEnergyHistorySource.h"

namespace pelmox {

class PelmoxDatabase;

// The common machinery of the process and AI-agent energy trackers: a repeating timer, samples
// on the energy queue, the integrator behind one lock, and a flush of the totals to the history
// once a minute (and on request, before sleep and quit). What one sample reads and where the
// records go is the subclass's.
//
// Every sample runs on the one serial energy queue both trackers share, so a slow sample never
// overlaps the next; the timer counts on a queue of its own and queues at most one sample, so
// ticks that come while a sample waits are dropped rather than piled up behind a slow one. The
// lock is never held while the sampler or the database is called.
// Create with std::make_shared; every member is safe from any thread.
class EnergyTracker : public RecentEnergyHistorySource,
                      public std::enable_shared_from_this<EnergyTracker> {
  public:
    static constexpr auto kFlushInterval = std::chrono::seconds(60);

    struct Environment {
        std::shared_ptr<SerialQueue> queue;  // required: where samples run
        std::shared_ptr<Clock> clock;        // null: the system clock
        // Where the timer counts (the program passes the sampling queue, so a tick may wait
        // behind a sample). Null: a queue of the tracker's own.
        std::shared_ptr<SerialQueue> timerQueue;
    };

    virtual ~EnergyTracker() = default;
    EnergyTracker(const EnergyTracker&) = delete;
    EnergyTracker& operator=(const EnergyTracker&) = delete;

    // Remembers the store weakly and samples every `intervalSeconds`, the first time one
    // interval from now; each sample may come up to sampleLeeway() late. A timer already running with exactly this interval is kept. An
    // interval that is not a positive finite number is refused (logged; nothing changes).
    void start(double intervalSeconds, const std::shared_ptr<PelmoxDatabase>& database);
    void stop();
    // Always a new timer, with the store of the last start().
    void updateInterval(double intervalSeconds);
    bool isRunning() const;

    // Queues one sample on the energy queue.
    void sample();
    // Writes the totals since the last flush as one batch. Without a store they are dropped.
    void flush();

    // Per name, the (time, watts) points of the last eleven minutes, oldest first.
    EnergySeries recentHistory() const override;

    static Duration sampleLeeway(Duration interval);

  protected:
    struct Reading {
        EnergyBatch batch;
        double coverage = 0;  // attributed share of the package power, 0 to 1
    };

    EnergyTracker(Environment environment, std::optional<std::string> fullCoverageName,
                  std::string category);

    // One reading of the sampler; runs on the energy queue.
    virtual Reading read() = 0;
    virtual void store(PelmoxDatabase& database, std::vector<TrackedEnergyRecord> records) = 0;

    // attributed ÷ package, within 0...1; 0 without a positive package figure.
    static double coverage(double attributedWatts, std::optional<double> packageWatts);

  private:
    void tick();
    void sampleNow();
    std::function<void()> weakly(void (EnergyTracker::*member)());

    const std::shared_ptr<SerialQueue> queue_;
    const std::shared_ptr<Clock> clock_;
    const Logger log_;
    std::atomic<bool> sampleQueued_{false};

    mutable std::mutex timerMutex_;
    const std::shared_ptr<SerialQueue> timerQueue_;
    std::unique_ptr<TimerSource> timer_;
    Duration timerInterval_{};

    mutable std::mutex bufferMutex_;  // everything below
    std::weak_ptr<PelmoxDatabase> database_;
    EnergyIntegrator integrator_;
    WallTime lastFlush_;
};

}  // namespace pelmox
