/*
 * Builds samples and pairs a store with a second connection to its file, opened after the store
 * and closed before it.
 */
#include "Services/History/RecordingFixture.h"

#include "Services/History/PelmoxDatabase_p.h"

namespace pelmox::test {

PowerSample sampleAt(double seconds, double wattage) {
    PowerSample sample;
    sample.timestamp = at(seconds);
    sample.wattage = wattage;
    sample.batteryPct = 50;
    return sample;
}

RecordingFixture::RecordingFixture() : store_(home_.open()) {
    EXPECT_TRUE(store_->hasConnection());
    file_ = std::make_unique<SqliteFile>(home_.databaseFile());
}

RecordingFixture::~RecordingFixture() {
    file_.reset();
    store_.reset();
}

void RecordingFixture::flush() {
    // The empty job waits its turn behind the writes already queued.
    store_->sync([] {});
}

void RecordingFixture::noticeSchemaChange() {
    // Running a statement makes SQLite compare the file's schema version with its cached one and
    // reload.
    store_->sync([&] { PelmoxDatabasePrivate::get(*store_).execute("SELECT COUNT(*) FROM sqlite_master"); });
}

}  // namespace pelmox::test
