/*
 * Tests the charge backend that sits on the system's PowerUI framework, against a simulated
 * framework whose behaviour is set through a config. Creation loads the framework, makes a client
 * and reads the limits the system offers; if a needed piece is missing it returns null instead of
 * an object that would fail later. Once created, the backend fits a requested percentage into the
 * offered range, sends it and reads it back. The tests change the config before creation to break
 * the setup, or afterwards to make single calls fail.
 */
#include <gtest/gtest.h>

#include "PelmoxHelper/PowerUIChargeBackend.h"
#include "Platform/Simulated/SimulatedSmartCharge.h"

namespace pelmox {
namespace {

TEST(PowerUIChargeBackendTest, CreationFailsForEveryMissingPiece) {
    struct Row {
        const char* name;
        // Edits a healthy default config, so each row breaks one thing and the failure can have no
        // other cause.
        std::function<void(SimulatedSmartChargeConfig&)> change;
    };
    // Creation needs the framework, the class, an instance, the five selectors, a positive support
    // answer and a usable list of limits. Usable means an array of numbers that includes 100: {80,
    // 85, 90} is refused for lacking it, and one text among the numbers spoils the whole list.
    const std::vector<Row> rows{
        {"framework missing", [](auto& c) { c.frameworkPresent = false; }},
        {"class missing", [](auto& c) { c.classPresent = false; }},
        {"no instance", [](auto& c) { c.initReturnsObject = false; }},
        {"isMCLSupported missing", [](auto& c) { c.missingSelectors = {"isMCLSupported"}; }},
        {"isMCLCurrentlyEnabled: missing", [](auto& c) { c.missingSelectors = {"isMCLCurrentlyEnabled:"}; }},
        {"getMCLLimitWithError: missing", [](auto& c) { c.missingSelectors = {"getMCLLimitWithError:"}; }},
        {"availableChargeLimitsWithError: missing",
         [](auto& c) { c.missingSelectors = {"availableChargeLimitsWithError:"}; }},
        {"setMCLLimit:error: missing", [](auto& c) { c.missingSelectors = {"setMCLLimit:error:"}; }},
        {"unsupported", [](auto& c) { c.supported = false; }},
        {"limits error", [](auto& c) { c.availableLimitsError = "The operation couldn't be completed."; }},
        {"no limits value", [](auto& c) { c.availableLimits.reset(); }},
        {"limits without 100", [](auto& c) { c.availableLimits = PropertyArray{80, 85, 90}; }},
        {"limits not a list", [](auto& c) { c.availableLimits = PropertyValue(100); }},
        {"limits with a text", [](auto& c) { c.availableLimits = PropertyArray{80, "90", 100}; }},
        {"empty limits", [](auto& c) { c.availableLimits = PropertyArray{}; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new simulation per row keeps an earlier row's defect from carrying over.
        SimulatedSmartCharge framework;
        framework.configure(row.change);
        LogCapture capture;
        EXPECT_EQ(PowerUIChargeBackend::create(framework), nullptr);
        // Failure is silent: the null pointer is the sole signal, so a caller that wants a trace
        // must log it.
        EXPECT_EQ(capture.entries().size(), 0u);
    }
}

TEST(PowerUIChargeBackendTest, AcceptedLimitsAreFilteredAndSorted) {
    struct Row {
        PropertyArray available;
        std::vector<std::int64_t> limits;
    };
    // Values outside the accepted range, here 0 and 150, are dropped without failing creation.
    // Fractions are cut off, not rounded, so 99.9 becomes 99. The result is ascending whatever the
    // order of the input, and 100 alone is enough.
    const std::vector<Row> rows{
        {{0, 80, 100, 150}, {80, 100}},
        {{100, 90, 80, 85, 95}, {80, 85, 90, 95, 100}},
        {{80.0, 99.9, 100.0}, {80, 99, 100}},
        {{100}, {100}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        SimulatedSmartChargeConfig config;
        config.availableLimits = rows[i].available;
        SimulatedSmartCharge framework(config);
        const auto backend = PowerUIChargeBackend::create(framework);
        ASSERT_NE(backend, nullptr);
        EXPECT_EQ(backend->limits(), rows[i].limits);
    }
}

TEST(PowerUIChargeBackendTest, CreatesTheClientByItsNames) {
    SimulatedSmartCharge framework;
    // The capture has to exist before create runs, or the ready message would be missed.
    LogCapture capture;
    const auto backend = PowerUIChargeBackend::create(framework);
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(framework.loadedPath(), "/System/Library/PrivateFrameworks/PowerUI.framework/PowerUI");
    EXPECT_EQ(framework.clientName(), "Pelmox");
    EXPECT_EQ(capture.count(LogLevel::notice, "PowerUI native charge backend ready — limits=[80, 85, 90, 95, 100]"), 1u);
}

TEST(PowerUIChargeBackendTest, SnapsIntoTheAcceptedRange) {
    SimulatedSmartCharge framework;
    const auto backend = PowerUIChargeBackend::create(framework);
    ASSERT_NE(backend, nullptr);
    // Snapping clamps to the lowest and highest offered limits, 80 and 100 here. It does not move
    // to the nearest offered step: 87 stays 87 although the list goes from 85 to 90.
    const std::vector<std::pair<std::int64_t, std::int64_t>> rows{{20, 80}, {79, 80}, {80, 80}, {87, 87},
                                                                  {100, 100}, {120, 100}, {-5, 80}};
    for (const auto& [percent, snapped] : rows) {
        SCOPED_TRACE(percent);
        EXPECT_EQ(backend->snapped(percent), snapped);
    }
}

TEST(PowerUIChargeBackendTest, SetLimitSendsNoLimitForFullAndReadsBack) {
    SimulatedSmartCharge framework;
    const auto backend = PowerUIChargeBackend::create(framework);
    ASSERT_NE(backend, nullptr);

    // 20 is raised to 80 before it is sent, and the read-back is compared with 80, so the call
    // succeeds.
    EXPECT_TRUE(backend->setLimit(20));
    EXPECT_EQ(backend->readLimit(), 80);
    EXPECT_TRUE(backend->setLimit(100));
    // A full charge is sent as 0, meaning no limit, and a stored 0 is read as 100. Both directions
    // must use this mapping, otherwise setting 100 would fail its own read-back.
    EXPECT_EQ(framework.setCalls(), (std::vector<std::uint32_t>{80, 0}));
    EXPECT_EQ(framework.config().limit, 0u);
    EXPECT_EQ(backend->readLimit(), 100);

    // The system keeps its old limit: accepted, but the read-back differs.
    framework.configure([](auto& c) { c.ignoresSets = true; });
    // The stored value is still 0, read as 100, which differs from 90. That gives false rather
    // than an exception, so callers must check the result as well as catch errors.
    EXPECT_FALSE(backend->setLimit(90));
}

TEST(PowerUIChargeBackendTest, FailuresOfTheCalls) {
    SimulatedSmartCharge framework;
    const auto backend = PowerUIChargeBackend::create(framework);
    ASSERT_NE(backend, nullptr);
    struct Row {
        const char* name;
        std::function<void(SimulatedSmartChargeConfig&)> change;
        PowerUIChargeBackend::BackendError::Case kind;
        std::string description;
    };
    // An error text takes precedence over the returned boolean: with one present the case is
    // objcCallFailed, even if the call reported true. The rejected case needs false and no error.
    // The last row fails in the read-back, which setLimit performs itself, so its error comes out
    // of the same call.
    const std::vector<Row> rows{
        {"refused without error", [](auto& c) { c.setAccepted = false; },
         PowerUIChargeBackend::BackendError::Case::rejected, "PowerUI rejected charge limit 80"},
        {"error and false", [](auto& c) { c.setAccepted = false;
             c.setError = "Not permitted"; },
         PowerUIChargeBackend::BackendError::Case::objcCallFailed, "PowerUI call failed: Not permitted"},
        {"error and true", [](auto& c) { c.setError = "Odd"; },
         PowerUIChargeBackend::BackendError::Case::objcCallFailed, "PowerUI call failed: Odd"},
        {"read-back error", [](auto& c) { c.getError = "No limit service"; },
         PowerUIChargeBackend::BackendError::Case::objcCallFailed, "PowerUI call failed: No limit service"},
    };
    // The backend is created once and reused, so the config is reset to these defaults before each
    // row's change is applied.
    const SimulatedSmartChargeConfig healthy;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        framework.configure([&](SimulatedSmartChargeConfig& c) {
            c = healthy;
            row.change(c);
        });
        try {
            // 20 is snapped first, which is why the rejection text speaks of 80.
            backend->setLimit(20);
            ADD_FAILURE() << "no error";
        } catch (const PowerUIChargeBackend::BackendError& error) {
            EXPECT_EQ(error.kind(), row.kind);
            EXPECT_EQ(error.description(), row.description);
        }
    }
}

}  // namespace
}  // namespace pelmox
