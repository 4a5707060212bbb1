// Enabling, disabling, resetting and recovering, with the order in which each path publishes
// its values as the oracle.

#include "Services/HelperClient/HelperRegistrationPolicy.h"
#include "Services/HelperClient/LaunchdOverride.h"
#include "Support/HelperManagerFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

// The refusal that a reset retries. A test queues one for each attempt that is to fail: three lead
// to success on the fourth attempt, four use up the attempts.
std::exception_ptr notPermitted() {
    return std::make_exception_ptr(
        ServiceManagementError(ServiceManagementError::operationNotPermitted, "Operation not permitted"));
}

// A failure that is not retried, so one queued error ends one registration at once. The text
// matters too, because the disable test looks for it in the log.
std::exception_ptr otherServiceError() { return std::make_exception_ptr(ServiceManagementError(5, "I/O error")); }

// What establishConnection() publishes on a fresh manager whose helper answers.
const std::vector<std::string> connected{
    "isConnecting=true",          "status=enabled",
    "rawDaemonStatus=enabled",    "requiresFullBTMReset=false",
    "launchdOverrideDetected=false", "bundleNotInstalledDetected=false",
    "helperState=set",            "capabilities=set",
    "isConnecting=false",
};

// Takes the first list by value, so it can be extended and returned while the shared connected
// list stays untouched for the other cases.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Compares the full list of published values for each path, so an extra, missing, repeated or
// reordered value fails. A change to the order inside enable() has to be matched in this table.
TEST_F(HelperManagerTest, EachEnablePathPublishesInItsOrder) {
    const std::string installFailed = "status=error(Helper installation failed — please reinstall Pelmox.)";
    // arrange edits the fixture. It runs after the fields are set back and before the manager is
    // constructed, so construction already sees what it sets.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool interactive;
        std::vector<std::string> published;
    };
    // rawDaemonStatus appears when enable() first reads the registration and again after
    // registering, even if the value is the same, as in the failed cases. An unsupported Mac
    // publishes an error, while a preflight refusal publishes nothing and is reported through the
    // thrown error alone. The cast of 9 covers a registration value without a name.
    const Case cases[] = {
        {"unsupported Mac", [&] { batteryControlAvailable = false; }, true,
         {"status=error(Advanced battery control isn't available on this Mac.)"}},
        {"preflight refusal", [&] { systemLimit = 80; }, true, {}},
        {"already enabled", [&] { service.status = HelperServiceStatus::enabled; }, false,
         concat({"rawDaemonStatus=enabled"}, connected)},
        {"registered, enabled", [&] { service.statusAfterRegister = HelperServiceStatus::enabled; }, false,
         concat({"rawDaemonStatus=notRegistered", "rawDaemonStatus=enabled"}, connected)},
        {"registered, requires approval",
         [&] { service.statusAfterRegister = HelperServiceStatus::requiresApproval; }, false,
         {"rawDaemonStatus=notRegistered", "rawDaemonStatus=requiresApproval", "status=requiresApproval"}},
        {"registered, not found", [&] { service.statusAfterRegister = HelperServiceStatus::notFound; }, false,
         {"rawDaemonStatus=notRegistered", "rawDaemonStatus=notFound", installFailed}},
        {"registered, unknown", [&] { service.statusAfterRegister = static_cast<HelperServiceStatus>(9); }, false,
         {"rawDaemonStatus=notRegistered", "rawDaemonStatus=unknown(9)", "status=error(Helper status unknown.)"}},
        {"refused, not installed",
         [&] {
             // An override is set as well, yet the expected list has no launchdOverrideDetected
             // entry: a refusal because of the location ends the path before the override is
             // reported.
             service.registerErrors.push_back(
                 std::make_exception_ptr(RegistrationRefused::nonInstalledLocation("/home/dev/Pelmox")));
             launchdOverride = true;  // the location refusal wins
         },
         true,
         {"rawDaemonStatus=notRegistered", "bundleNotInstalledDetected=true",
          std::string("status=error(") + HelperManager::moveToApplicationsMessage + ")"}},
        {"failed, override present, not interactive",
         [&] {
             // Without interaction the override is reported and left in place, so the list ends in
             // the error and shows no further registration.
             service.registerErrors.push_back(otherServiceError());
             launchdOverride = true;
         },
         false,
         {"rawDaemonStatus=notRegistered", "rawDaemonStatus=notRegistered", "launchdOverrideDetected=true",
          "status=error(" + LaunchdOverride::errorMessage() + ")"}},
        {"failed, override cleared, registered",
         [&] {
             // One error is queued, so the first registration fails and the one after the repair
             // goes through, ending in the approval status set below.
             service.registerErrors.push_back(otherServiceError());
             launchdOverride = true;
             repairResult = true;
             service.statusAfterRegister = HelperServiceStatus::requiresApproval;
         },
         true,
         {"rawDaemonStatus=notRegistered", "rawDaemonStatus=notRegistered", "launchdOverrideDetected=true",
          "launchdOverrideDetected=false", "rawDaemonStatus=requiresApproval", "status=requiresApproval"}},
        {"failed, approval pending",
         [&] {
             // The registration is read again after the throw. It still awaits approval, so the
             // path ends as requiresApproval and not as a failed installation.
             service.status = HelperServiceStatus::requiresApproval;
             service.registerErrors.push_back(otherServiceError());
         },
         false,
         {"rawDaemonStatus=requiresApproval", "rawDaemonStatus=requiresApproval", "status=requiresApproval"}},
        {"failed otherwise", [&] { service.registerErrors.push_back(otherServiceError()); }, false,
         {"rawDaemonStatus=notRegistered", "rawDaemonStatus=notRegistered", installFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service drops the queued errors, counters and status of the case before. It has to
        // be given the virtual clock again.
        service = FakeService{};
        service.clock = clock;
        batteryControlAvailable = true;
        systemLimit.reset();
        launchdOverride = false;
        repairResult = false;
        c.arrange();
        makeManager();
        // Created after the manager, so what construction does stays out of the list.
        PublishedRecorder recorder(*manager);
        auto enabled = start(manager->enable(c.interactive));
        ASSERT_TRUE(runUntil([&] { return enabled->done; }, 30s));
        EXPECT_EQ(recorder.take(), c.published);
        // The manager goes before the service is replaced for the next case, and the extra second
        // gives work that is still queued a chance to finish.
        manager.reset();
        run(1s);
    }
}

TEST_F(HelperManagerTest, EnableErrorsAndSideEffects) {
    batteryControlAvailable = false;
    makeManager();
    auto unsupported = start(manager->enable(true));
    // No virtual wait is needed here or for the refusals below, because the checks come before any
    // step that takes time.
    pump();
    EXPECT_EQ(unsupported->errorAs<EnableError>(), EnableError::unsupportedHardware());
    EXPECT_EQ(service.registerCalls, 0) << "refused before any registration";

    batteryControlAvailable = true;
    conflicts = ConflictReport{true, true, false, false};
    auto conflict = start(manager->enable(true));
    pump();
    EXPECT_EQ(conflict->errorAs<EnableError>(), EnableError::conflictTool("AlDente", std::nullopt));
    // The last field is the native limit, as the next report shows. It is set here beside batt,
    // and the tool is what gets reported.
    conflicts = ConflictReport{false, false, true, true};
    auto batt = start(manager->enable(true));
    pump();
    EXPECT_EQ(batt->errorAs<EnableError>(), EnableError::conflictTool("batt", std::nullopt));
    conflicts = ConflictReport{false, false, false, true};  // only the native limit: the probe decides
    // The probe's number is carried in the error, so the same 99 is expected there.
    systemLimit = 99;
    auto native = start(manager->enable(true));
    pump();
    EXPECT_EQ(native->errorAs<EnableError>(), EnableError::nativeSliderActive(99));
    // The service has not been replaced since the start of the test, so this covers the four
    // refusals together.
    EXPECT_EQ(service.registerCalls, 0);

    // The conflict report still has the native limit set from before. With the probe now empty
    // enable() goes ahead, so that field of the report does not refuse by itself.
    systemLimit.reset();
    service.statusAfterRegister = HelperServiceStatus::requiresApproval;
    // Starts from a login item that was turned off by hand, so that enable() has a choice to
    // overturn.
    loginItem->disabledByUser = true;
    auto approval = start(manager->enable(true));
    ASSERT_TRUE(runUntil([&] { return approval->done; }));
    EXPECT_FALSE(approval->error);
    EXPECT_EQ(loginItemsOpened, 1);
    EXPECT_TRUE(loginItem->enabled) << "enabling battery control turns launch at login on";
    EXPECT_FALSE(loginItem->disabledByUser);
    EXPECT_TRUE(settings.settings.get().launchAtLogin);
    // Counted from the end of enable(). Ticks at 5 s and 10 s fall into the 12 s, and each takes
    // one new controller, hence plus two.
    const int controllers = service.controllersMade;
    run(12s);
    EXPECT_EQ(service.controllersMade, controllers + 2) << "the approval poll reads the registration every 5 s";
}

TEST_F(HelperManagerTest, RegistrationThatThrowsWhileApprovalIsPendingStartsThePoll) {
    service.status = HelperServiceStatus::requiresApproval;
    makeManager();  // construction starts the poll already
    service.registerErrors.push_back(otherServiceError());
    auto enabled = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return enabled->done; }));
    EXPECT_FALSE(enabled->error) << "the registration error is dropped";
    EXPECT_EQ(manager->status.get(), HelperStatus::requiresApproval());
    EXPECT_EQ(loginItemsOpened, 1);
    // The 5.05 s that follow hold one tick of a single poll. If the poll begun in construction ran
    // on beside the new one, both would tick and the count would rise by two.
    const int controllers = service.controllersMade;
    run(5s + 50ms);
    EXPECT_EQ(service.controllersMade, controllers + 1) << "one poll: starting it again replaced the first";
}

TEST_F(HelperManagerTest, ANonInteractiveCallNeverPrompts) {
    service.registerErrors.push_back(otherServiceError());
    launchdOverride = true;
    // A repair would report success if it were tried, so zero repairs means that it was not
    // attempted, not that it failed.
    repairResult = true;
    makeManager();
    auto enabled = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return enabled->done; }));
    EXPECT_EQ(enabled->errorAs<EnableError>(), EnableError::launchdDisableOverride());
    EXPECT_EQ(repairs, 0);
}

TEST_F(HelperManagerTest, ARepairThatLeavesTheOverrideInPlaceFails) {
    service.registerErrors.push_back(otherServiceError());
    launchdOverride = true;
    auto opts = options();
    // Takes the place of the fixture's repair, so it has to count the call itself.
    opts.launchdOverrideRepair = [this] {
        ++repairs;
        return true;  // says it worked, but the probe still finds the override
    };
    manager = HelperManager::create(environment(), opts);
    auto enabled = start(manager->enable(true));
    ASSERT_TRUE(runUntil([&] { return enabled->done; }));
    // The repair is judged by probing for the override again, not by the value it returned.
    EXPECT_EQ(enabled->errorAs<EnableError>(), EnableError::launchdDisableOverride());
    EXPECT_EQ(repairs, 1);
    EXPECT_EQ(service.registerCalls, 1) << "no second registration";
    EXPECT_EQ(logs.count(LogLevel::notice, "launchd override repair declined or ineffective — surfacing manual fix"), 1u);
}

TEST_F(HelperManagerTest, SettleRetriesWaitBetweenRefusalsAndRethrowTheFourth) {
    makeManager();
    // After three refusals the queue is empty, so the fourth attempt succeeds.
    for (int i = 0; i < 3; ++i) service.registerErrors.push_back(notPermitted());
    auto reset = start(manager->resetHelper());
    ASSERT_TRUE(runUntil([&] { return reset->done; }));
    EXPECT_FALSE(reset->error);
    ASSERT_EQ(service.registerTimes.size(), 4u);
    // The pause doubles after each refusal: 0.3, 0.6 and 1.2 s, or 2.1 s in all before the last
    // attempt. It is measured between the register calls themselves.
    const double expected[] = {0.3, 0.6, 1.2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(std::chrono::duration<double>(service.registerTimes[i + 1] - service.registerTimes[i]).count(),
                    expected[i], 0.02);
    }
    EXPECT_EQ(logs.count(LogLevel::notice, "register() succeeded on settle-retry attempt 4"), 1u);

    // The same manager goes on with a new service, whose call counter and registration times start
    // from nothing.
    service = FakeService{};
    service.clock = clock;
    // The fourth refusal leaves no attempt, so the caller receives the ServiceManagementError
    // itself with its code intact.
    for (int i = 0; i < 4; ++i) service.registerErrors.push_back(notPermitted());
    auto failed = start(manager->resetHelper());
    ASSERT_TRUE(runUntil([&] { return failed->done; }));
    const auto error = failed->errorAs<ServiceManagementError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ServiceManagementError::operationNotPermitted);
    EXPECT_EQ(service.registerCalls, 4);
    EXPECT_EQ(manager->status.get(), HelperStatus::disabled()) << "the status as the refresh decides";

    service = FakeService{};
    service.clock = clock;
    service.registerErrors.push_back(otherServiceError());
    auto other = start(manager->resetHelper());
    // A retry would first have to wait 0.3 s. Being done without that wait, after one call, shows
    // that none was scheduled.
    pump();
    EXPECT_TRUE(other->done) << "another error is rethrown at once";
    EXPECT_EQ(service.registerCalls, 1);
}

TEST_F(HelperManagerTest, ResetEndingInApprovalOpensLoginItems) {
    service.statusAfterRegister = HelperServiceStatus::requiresApproval;
    makeManager();
    auto reset = start(manager->resetHelper());
    ASSERT_TRUE(runUntil([&] { return reset->done; }));
    EXPECT_EQ(manager->status.get(), HelperStatus::requiresApproval());
    EXPECT_EQ(loginItemsOpened, 1);

    // This time the reset starts from a live connection. The registration ends as enabled, yet the
    // status must not stay enabled, because that also takes a connection.
    connect();
    service.statusAfterRegister = HelperServiceStatus::enabled;
    auto again = start(manager->resetHelper());
    ASSERT_TRUE(runUntil([&] { return again->done; }));
    EXPECT_EQ(manager->status.get(), HelperStatus::disabled()) << "not connected since the reset";
}

TEST_F(HelperManagerTest, DisableWithoutAConnectionStillCleansUpThenReportsTheUnregisterFailure) {
    // Sets the two marks that disable() has to clear and the switch that it has to leave, so that
    // both outcomes can be seen.
    settings.settings.modify([](PelmoxSettings& s) {
        s.userHasApprovedHelperBefore = true;
        s.helperBundleCDHashAtLastConnect = "abc";
        s.batteryControlEnabled = true;
    });
    service.status = HelperServiceStatus::requiresApproval;
    // The failure does not cut the cleanup short: the status and the marks are put back first, and
    // the caller still receives the error.
    service.unregisterErrors.push_back(otherServiceError());
    makeManager();
    auto disabled = start(manager->disable());
    ASSERT_TRUE(runUntil([&] { return disabled->done; }));
    ASSERT_TRUE(disabled->errorAs<ServiceManagementError>());
    EXPECT_EQ(manager->status.get(), HelperStatus::disabled());
    EXPECT_FALSE(settings.settings.get().userHasApprovedHelperBefore);
    EXPECT_FALSE(settings.settings.get().helperBundleCDHashAtLastConnect);
    EXPECT_TRUE(settings.settings.get().batteryControlEnabled) << "disable leaves the switch alone";
    EXPECT_TRUE(helper.received.empty()) << "no key reset and no quit without a connection";
    EXPECT_EQ(logs.count(LogLevel::fault, "unregister failed: I/O error"), 1u);
    // Reads the stored text and not the settings in memory, so a change that was made but not
    // saved fails here. The search relies on JSON without a space after the colon.
    const auto stored = defaults.string(SettingsManager::key);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("\"userHasApprovedHelperBefore\":false"), std::string::npos);
}

TEST_F(HelperManagerTest, DisableResetsTheKeysQuitsAndUnregisters) {
    connect();
    PublishedRecorder recorder(*manager);
    auto disabled = start(manager->disable());
    ASSERT_TRUE(runUntil([&] { return disabled->done; }));
    EXPECT_FALSE(disabled->error);
    // The quit has to come last, since a helper that has gone can no longer reset the keys.
    EXPECT_EQ(helper.received.back(), HelperMethod::quit);
    EXPECT_EQ(helper.count(HelperMethod::resetAllSMCKeys), 1u);
    EXPECT_EQ(service.unregisterCalls, 1);
    // State and capabilities are cleared before the status changes, so an observer that reacts to
    // status=disabled does not find the old values.
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"helperState=none", "capabilities=none", "helperOutdated=false",
                                                         "status=disabled", "staleHelperPhase=none"}));
    // A crash would bring a reconnect after 11 s, so 60 s is enough to reveal one.
    run(60s);
    EXPECT_EQ(manager->status.get(), HelperStatus::disabled()) << "the quit's interruption is not a crash";
}

TEST_F(HelperManagerTest, DisableWhoseKeyResetTimesOutStillQuits) {
    connect();
    helper.delays[HelperMethod::resetAllSMCKeys] = std::nullopt;
    auto disabled = start(manager->disable());
    // The key reset is given 5 s: the call still waits at 4.9 s and ends within the next second.
    // The timeout is logged, and the quit and the unregistration still follow.
    run(4900ms);
    EXPECT_FALSE(disabled->done);
    ASSERT_TRUE(runUntil([&] { return disabled->done; }, 1s));
    EXPECT_EQ(logs.count(LogLevel::fault, "disable(): SMC key reset timed out"), 1u);
    EXPECT_EQ(helper.count(HelperMethod::quit), 1u);
    EXPECT_EQ(service.unregisterCalls, 1);
}

TEST_F(HelperManagerTest, RecoverReturnsItsSentences) {
    // Control back: no sentence.
    service.status = HelperServiceStatus::enabled;
    makeManager();
    auto back = start(manager->recoverAdvancedControl());
    ASSERT_TRUE(runUntil([&] { return back->done; }));
    ASSERT_TRUE(back->value);
    // There are two layers here. The outer value says that the call returned a result; the inner
    // one is the sentence, and its absence means that control is back.
    EXPECT_EQ(*back->value, std::nullopt);
    EXPECT_EQ(loginItemsOpened, 0);
    // The manager is released before the service it works with is replaced.
    manager.reset();

    // Awaiting approval.
    service = FakeService{};
    service.statusAfterRegister = HelperServiceStatus::requiresApproval;
    makeManager();
    auto approval = start(manager->recoverAdvancedControl());
    ASSERT_TRUE(runUntil([&] { return approval->done; }));
    EXPECT_EQ(approval->value, std::optional<std::string>(
                                   "Almost there — turn on Pelmox Helper in Login Items."));
    manager.reset();

    // Enable and reset both fail.
    service = FakeService{};
    // One error is for enable() and one for the reset. This kind is not retried, so each step uses
    // up exactly one.
    service.registerErrors = {otherServiceError(), otherServiceError()};
    makeManager();
    // The counter belongs to the fixture and runs on through the cases, so it is cleared to count
    // this one alone.
    loginItemsOpened = 0;
    auto failed = start(manager->recoverAdvancedControl());
    ASSERT_TRUE(runUntil([&] { return failed->done; }));
    // Both failures end as a sentence in the value, not as an error, and Login Items is opened
    // once although two steps failed.
    EXPECT_EQ(failed->value, std::optional<std::string>(
                                 "Opened Login Items — turn on Pelmox Helper there to finish."));
    EXPECT_EQ(loginItemsOpened, 1);
}

}  // namespace
}  // namespace pelmox::test
