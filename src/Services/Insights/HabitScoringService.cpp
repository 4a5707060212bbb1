/*
 * Fetches recent sessions and daily metrics from the database and passes them to the scoring
 * functions together with the current time.
 */
#include "Services/Insights/HabitScoringService.h"

#include <utility>
#include <vector>

#include "Services/History/DailyMetricsStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SessionStore.h"

namespace pelmox {

HabitScoringService::HabitScoringService(std::shared_ptr<PelmoxDatabase> database,
                                         std::shared_ptr<Clock> clock)
    : database_(std::move(database)), clock_(clock ? std::move(clock) : Clock::system()) {}

HabitScoring::Result HabitScoringService::calculateScore() const {
    std::vector<SessionRecord> sessions;
    std::vector<DailyBatteryMetric> metrics;
    // Without a database both lists stay empty, so the four scores are the neutral 75 and the
    // grade comes out as B.
    if (database_) {
        sessions = database_->sessions().queryRecentSessions(kSessionLimit);
        metrics = database_->dailyMetrics().queryDailyBatteryMetrics();
    }
    return HabitScoring::calculate(sessions, metrics, clock_->now());
}

}  // namespace pelmox
