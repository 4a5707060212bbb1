/*
 * Checks how the service finds the Mac's family, its chip name and whether it has a battery. The
 * family comes from the "hw.model" identifier where that names one, and otherwise from the text of
 * a system profiler run. The battery answer needs a laptop family first and then the list of power
 * sources. Each test fills a fake system and fake power sources, asks the service, and then counts
 * the questions that reached the fakes, which is how a kept answer is told from a new one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "Platform/Logging/Logger.h"
#include "Services/Readers/MacModelService.h"
#include "Support/FakePowerSources.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Outcome = SystemProfilerRun::Outcome;

class FakeSystemInfo final : public SystemInfo {
public:
    OperatingSystemVersion operatingSystemVersion() const override { return {14, 5, 0}; }
    // A key that was not set gives no value, which differs from a key set to an empty string; the
    // tables below use both.
    std::optional<std::string> sysctlString(std::string_view name) const override {
        auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    SystemProfilerRun runSystemProfiler(const std::vector<std::string>& arguments, Duration timeout) const override {
        ++profilerRuns;
        lastArguments = arguments;
        lastTimeout = timeout;
        return profiler;
    }

    std::map<std::string, std::string> values;
    SystemProfilerRun profiler{Outcome::exited, 0, "", ""};
    // Atomic because several threads ask one service at once in a test below. The call is const,
    // so the records it leaves have to be mutable.
    mutable std::atomic<int> profilerRuns{0};
    // Written without a lock, so this relies on the service running the profiler from one thread
    // at a time.
    mutable std::vector<std::string> lastArguments;
    mutable Duration lastTimeout{};
};

struct DetectCase {
    const char* name;
    std::optional<std::string> hwModel;
    SystemProfilerRun profiler;
    MacModel expected;
    bool asksProfiler;
};

// The first row's profiler text names another family, so its result shows that the identifier
// wins. Once the profiler is asked, its exit status does not matter: status 1 with "iMac" still
// gives an iMac. A run that timed out is discarded even though its text names a Mac mini, and so
// is output with bytes that are not UTF-8.
TEST(MacModelServiceTest, DetectionFromIdentifierThenProfiler) {
    const DetectCase rows[] = {
        {"known identifier", "MacBookPro18,3", {Outcome::exited, 0, "Model Name: Mac mini", ""}, MacModel::macBookPro, false},
        {"generic identifier", "Mac15,12", {}, MacModel::macBookAir, false},
        {"unknown identifier: the profiler", "Mac14,4", {Outcome::exited, 0, "  Model Name: MacBook Air\n", ""},
         MacModel::macBookAir, true},
        {"no identifier: the profiler", std::nullopt, {Outcome::exited, 0, "Model Name: Mac Pro", ""},
         MacModel::macPro, true},
        {"empty identifier: the profiler", "", {Outcome::exited, 1, "Model Name: iMac", ""}, MacModel::iMac, true},
        {"profiler names nothing", "Mac18,1", {Outcome::exited, 0, "Model Name: Something", ""}, MacModel::unknown, true},
        {"profiler timed out", "Mac18,1", {Outcome::timedOut, 0, "Model Name: Mac mini", ""}, MacModel::unknown, true},
        {"profiler output not UTF-8", "Mac18,1", {Outcome::exited, 0, "Model Name: Mac mini \xC0\xAF", ""},
         MacModel::unknown, true},
        {"profiler did not start", "Mac18,1", {Outcome::launchFailed, 0, "", "No such file or directory"},
         MacModel::unknown, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto info = std::make_shared<FakeSystemInfo>();
        // Left out of the map when the row has no identifier, so the service sees a missing value
        // and not an empty one.
        if (row.hwModel) info->values["hw.model"] = *row.hwModel;
        info->profiler = row.profiler;
        MacModelService service(info, std::make_shared<test::FakePowerSources>());
        EXPECT_EQ(service.detect(), row.expected);
        EXPECT_EQ(info->profilerRuns.load(), row.asksProfiler ? 1 : 0);
        // Without a run the recorded arguments and timeout are still at their defaults, so there
        // is nothing to compare.
        if (!row.asksProfiler) continue;
        EXPECT_EQ(info->lastArguments, (std::vector<std::string>{"SPHardwareDataType", "-detailLevel", "mini"}));
        EXPECT_EQ(info->lastTimeout, Duration(5s));
    }
}

// Each service is a temporary that detects once. The timeout adds no entry, so the single one
// captured must come from the failed launch.
TEST(MacModelServiceTest, OnlyAFailedLaunchIsLogged) {
    auto info = std::make_shared<FakeSystemInfo>();
    info->profiler = {Outcome::launchFailed, 0, "", "Permission denied"};
    LogCapture capture;
    MacModelService(info, std::make_shared<test::FakePowerSources>()).detect();
    info->profiler = {Outcome::timedOut, 0, "", ""};
    MacModelService(info, std::make_shared<test::FakePowerSources>()).detect();
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].subsystem, "com.pelmox.app");
    EXPECT_EQ(entries[0].category, "MacModelService");
    EXPECT_EQ(entries[0].message, "system_profiler launch failed: Permission denied");
    EXPECT_EQ(entries[0].redactedMessage, entries[0].message) << "the description is public";
}

TEST(MacModelServiceTest, ValuesAreComputedOnceFromAnyThread) {
    auto info = std::make_shared<FakeSystemInfo>();
    // This identifier names no family, which forces the profiler path that the threads then
    // compete for.
    info->values["hw.model"] = "Mac99,1";
    info->profiler = {Outcome::exited, 0, "Model Name: Mac Studio", ""};
    MacModelService service(info, std::make_shared<test::FakePowerSources>());
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            // Wrong answers are counted here and checked after the threads are joined.
            if (service.current() != MacModel::macStudio) ++wrong;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(info->profilerRuns.load(), 1);
    // A changed profiler answer must not show, since the first one is kept while the identifier
    // stays the same.
    info->profiler = {Outcome::exited, 0, "Model Name: iMac", ""};
    EXPECT_EQ(service.current(), MacModel::macStudio) << "kept for the life of the service";
    EXPECT_EQ(info->profilerRuns.load(), 1);
}

// An edit of the model identifier (the simulated Mac's "modelIdentifier") shows at once; the
// profiler, asked only for an identifier that names no family, is asked once.
TEST(MacModelServiceTest, TheFamilyFollowsTheModelIdentifier) {
    auto info = std::make_shared<FakeSystemInfo>();
    info->values["hw.model"] = "Mac15,9";
    info->profiler = {Outcome::exited, 0, "Model Name: Mac Studio", ""};
    MacModelService service(info, std::make_shared<test::FakePowerSources>());
    EXPECT_EQ(service.current(), MacModel::macBookPro);
    info->values["hw.model"] = "Mac14,13";
    EXPECT_EQ(service.current(), MacModel::macStudio);
    info->values["hw.model"] = "Macmini9,1";
    EXPECT_EQ(service.current(), MacModel::macMini);
    // The profiler's prepared answer is Mac Studio too, so this count is what proves that
    // "Mac14,13" was settled by the identifier alone.
    EXPECT_EQ(info->profilerRuns.load(), 0);
    info->values["hw.model"] = "Mac99,1";
    EXPECT_EQ(service.current(), MacModel::macStudio) << "the profiler's answer";
    EXPECT_EQ(service.current(), MacModel::macStudio);
    EXPECT_EQ(info->profilerRuns.load(), 1);
}

// Whitespace goes from both ends, then a leading "Apple " is dropped: "  Apple M1\n" becomes "M1".
// The bare word "Apple" has nothing after it and stays whole, other brands keep their full name,
// and a missing value gives an empty string.
TEST(MacModelServiceTest, ChipNames) {
    const std::pair<std::optional<std::string>, const char*> rows[] = {
        {"Apple M3 Max", "M3 Max"},
        {"  Apple M1\n", "M1"},
        {"Intel(R) Core(TM) i9 \t", "Intel(R) Core(TM) i9"},
        {"Apple", "Apple"},
        {"", ""},
        {std::nullopt, ""},
    };
    for (const auto& [brand, chip] : rows) {
        SCOPED_TRACE(brand.value_or("(none)"));
        auto info = std::make_shared<FakeSystemInfo>();
        if (brand) info->values["machdep.cpu.brand_string"] = *brand;
        MacModelService service(info, std::make_shared<test::FakePowerSources>());
        EXPECT_EQ(service.chipName(), chip);
    }
}

// The family is checked first, so a desktop is answered without asking for sources even when the
// list holds an internal battery. On a laptop the whole list counts: the first row has a UPS ahead
// of the battery. Entries that are missing or are plain strings are passed over.
TEST(MacModelServiceTest, BatteryOnlyOnALaptopWithAnInternalBattery) {
    using Description = PowerSources::Description;
    const PropertyDictionary internal{{"Type", "InternalBattery"}};
    const PropertyDictionary ups{{"Type", "UPS"}};
    const struct {
        const char* name;
        const char* hwModel;
        std::optional<std::vector<Description>> sources;
        bool hasBattery;
        bool asksSources;
    } rows[] = {
        {"laptop with battery", "MacBookAir10,1", std::vector<Description>{PropertyValue(ups), PropertyValue(internal)},
         true, true},
        {"desktop: the list is not asked", "Macmini9,1", std::vector<Description>{PropertyValue(internal)}, false,
         false},
        {"laptop with a UPS only", "Mac14,2", std::vector<Description>{PropertyValue(ups)}, false, true},
        {"laptop, no list", "Mac14,2", std::nullopt, false, true},
        {"laptop, empty list", "Mac14,2", std::vector<Description>{}, false, true},
        {"descriptions that are no dictionaries", "Mac14,2",
         std::vector<Description>{std::nullopt, PropertyValue("InternalBattery")}, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto info = std::make_shared<FakeSystemInfo>();
        info->values["hw.model"] = row.hwModel;
        auto sources = std::make_shared<test::FakePowerSources>();
        // Keeps a list that could not be read apart from one that is empty; both mean no battery.
        sources->fail = !row.sources;
        sources->sources = row.sources.value_or(std::vector<Description>{});
        MacModelService service(info, sources);
        EXPECT_EQ(service.hasBattery(), row.hasBattery);
        // Asked a second time so that the count below shows the first answer was kept, whether it
        // was true or false.
        EXPECT_EQ(service.hasBattery(), row.hasBattery);
        EXPECT_EQ(sources->asked.load(), row.asksSources ? 1 : 0);
    }
}

}  // namespace
}  // namespace pelmox
