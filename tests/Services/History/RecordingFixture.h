#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Models/History/PowerSample.h"
#include "Models/History/UnixTime.h"
#include "Services/History/PelmoxDatabase.h"
#include "Support/HistoryTestSupport.h"
#include "Support/ScopedTimeZone.h"

namespace pelmox::test {

// Instants in seconds since 1970 (the unit of the stored columns).
inline WallTime at(double seconds) { return dateFromUnixSeconds(seconds).value(); }

// 2024-03-10 12:00:00 in the fixture's zone (UTC+1, no summer time before the end of March).
inline constexpr double kNoon = 1710068400;

// A plain discharging sample: every optional absent, qualities unavailable.
PowerSample sampleAt(double seconds, double wattage = -10);

// A store in a fresh home with a second connection to its file. The zone is fixed for the
// fixture's life so that day keys are predictable; the store's queue is idle whenever the
// zone changes.
class RecordingFixture : public ::testing::Test {
protected:
    RecordingFixture();
    ~RecordingFixture() override;

    // Waits until every write queued so far has run.
    void flush();
    // Makes the store's connection read the schema that the second connection changed, so
    // that the store's next prepare fails instead of its first step.
    void noticeSchemaChange();

    ScopedTimeZone zone_{"CET-1"};
    StoreHome home_;
    std::unique_ptr<PelmoxDatabase> store_;
    std::unique_ptr<SqliteFile> file_;
};

}  // namespace pelmox::test
