// The simulated system's Login Items: the row as the registration stands, the switch, and the
// helper manager going on at once once the person allowed the helper there.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainThreadAwait.h"
#include "Support/DaemonFixture.h"
#include "ViewModels/LoginItems/LoginItemsModel.h"

namespace pelmox::test {
namespace {

// A registration the test scripts, and what was asked of it.
struct ScriptedRegistration {
    HelperServiceStatus status = HelperServiceStatus::notRegistered;
    bool refuse = false;
    std::vector<std::string> calls;

    LoginItemsModel::Registration make() {
        return {[this] { return status; },
                [this](bool allowed) {
                    calls.push_back(allowed ? "allow" : "disallow");
                    if (refuse) throw std::runtime_error("the registration file is read-only");
                    status = allowed ? HelperServiceStatus::enabled : HelperServiceStatus::requiresApproval;
                },
                [this] { calls.push_back("look again"); }};
    }
};

TEST(LoginItemsModelTest, TheRowFollowsTheRegistration) {
    struct Case {
        HelperServiceStatus status;
        bool allowed;
        bool switchEnabled;
        std::string detail;
    };
    const Case cases[] = {
        {HelperServiceStatus::notRegistered, false, false, "Not registered — turn on Battery Control in Pelmox first."},
        {HelperServiceStatus::notFound, false, false, "Its program is missing from Pelmox's installation."},
        {HelperServiceStatus::requiresApproval, false, true, "Waiting for your approval: switch it on to let it run."},
        {HelperServiceStatus::enabled, true, true, "Allowed to run in the background."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        ScriptedRegistration registration;
        registration.status = c.status;
        LoginItemsModel model(registration.make());
        EXPECT_EQ(model.allowed(), c.allowed);
        EXPECT_EQ(model.switchEnabled(), c.switchEnabled);
        EXPECT_EQ(model.detail(), c.detail);
        // A switch that cannot be flipped changes nothing.
        model.setAllowed(!c.allowed);
        if (!c.switchEnabled) {
            EXPECT_TRUE(registration.calls.empty());
        }
    }
}

TEST(LoginItemsModelTest, AllowingStoresItAndHasPelmoxLookAgainAndAFailureSaysWhy) {
    ScriptedRegistration registration;
    registration.status = HelperServiceStatus::requiresApproval;
    LoginItemsModel model(registration.make());
    int changes = 0;
    const auto observer = model.changed.connect([&] { ++changes; });

    model.setAllowed(true);
    EXPECT_TRUE(model.allowed());
    EXPECT_EQ(registration.calls, (std::vector<std::string>{"allow", "look again"}));
    EXPECT_GT(changes, 0);
    model.setAllowed(true);  // already allowed: nothing to do
    EXPECT_EQ(registration.calls.size(), 2u);

    registration.refuse = true;
    model.setAllowed(false);
    EXPECT_EQ(model.problem(), "Couldn't change the approval: the registration file is read-only");
    EXPECT_TRUE(model.allowed()) << "the row shows the registration as it stands";
    EXPECT_EQ(registration.calls.back(), "disallow") << "Pelmox is not asked to look again";
    model.refresh();
    EXPECT_EQ(model.problem(), std::nullopt);
}

// The person allows the helper in Pelmox's own Login Items window: the helper manager, waiting
// for that approval, connects to the real daemon at once, without the application first
// becoming active again, and the daemon holds the battery.
class LoginItemsApprovalTest : public HelperManagerDaemonFixture {
protected:
    LoginItemsApprovalTest() : HelperManagerDaemonFixture("login_items_tests") {}
};

TEST_F(LoginItemsApprovalTest, AllowingTheHelperInLoginItemsConnectsAtOnce) {
    auto enabled = std::make_shared<bool>(false);
    startDetached(manager->enable(true), [enabled](std::exception_ptr error) { *enabled = !error; });
    ASSERT_TRUE(waitUntil([&] { return *enabled; }));
    ASSERT_EQ(manager->status.get(), HelperStatus::requiresApproval());

    LoginItemsModel loginItems({[service = service] { return service->status(); },
                                [service = service](bool allowed) { service->setApproved(allowed); },
                                [weak = std::weak_ptr(manager), queue = queue] {
                                    spawnOnMain(queue, HelperManager::approvalPollTick(weak));
                                }});
    EXPECT_EQ(loginItems.detail(), "Waiting for your approval: switch it on to let it run.");
    loginItems.setAllowed(true);
    EXPECT_EQ(loginItems.detail(), "Allowed to run in the background.");
    ASSERT_TRUE(waitUntil([&] { return manager->controlAvailable(); }));
    EXPECT_TRUE(manager->status.get().isEnabled());
    EXPECT_TRUE(service->runningDaemonPid());
}

}  // namespace
}  // namespace pelmox::test
