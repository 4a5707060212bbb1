#include "Services/History/RecordingFixture.h"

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
    store_->sync([] {});
}

void RecordingFixture::noticeSchemaChange() {
    store_->sync([&] { store_->execute("SELECT COUNT(*) FROM sqlite_master"); });
}

}  // namespace pelmox::test
