#pragma once

#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Services/Insights/HabitScoring.h"

namespace pelmox {

class PelmoxDatabase;

// Computes the battery habit grade from the last 100 power sessions and the daily battery
// metrics of the history. Stateless beyond its database; call from a background thread, never
// from the database queue (it waits on it for its two reads).
class HabitScoringService {
public:
    static constexpr std::int32_t kSessionLimit = 100;

    // `clock` gives "now" for the temperature window and the confidence text.
    explicit HabitScoringService(std::shared_ptr<PelmoxDatabase> database,
                                 std::shared_ptr<Clock> clock = Clock::system());

    HabitScoring::Result calculateScore() const;

private:
    std::shared_ptr<PelmoxDatabase> database_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace pelmox
