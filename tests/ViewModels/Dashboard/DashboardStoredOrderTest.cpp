#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Models/Settings/DevMode.h"
#include "Models/Settings/SettingsCoder.h"
#include "Platform/Logging/Logger.h"
#include "Support/HeldExecutor.h"
#include "Support/ViewModelFixture.h"
#include "ViewModels/Dashboard/DashboardCardReorder.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"

namespace pelmox {
namespace {

using json = nlohmann::json;
using Ids = std::vector<std::string>;

// The grid over a settings file whose card order was damaged by hand: read by a real settings
// manager, shown by the content, edited once from the context menu.
class DashboardStoredOrderTest : public test::ViewModelFixture {
  protected:
    void launchWith(const json& storedOrder) {
        reorder.reset();
        content.reset();
        layout.reset();
        json record = SettingsCoder::encode(PelmoxSettings()).object;
        record["dashboardCardOrder"] = storedOrder;
        layoutDefaults = std::make_unique<UserDefaults>(file);
        layoutDefaults->set(SettingsManager::key, record.dump());
        layout = std::make_unique<SettingsManager>(*layoutDefaults);
        content = std::make_unique<DashboardContentModel>(DashboardContentModel::Environment{
            *viewModel, *layout, notifications, devMode, mainQueue, background, clock});
        content->gridAppear();
        reorder = std::make_unique<DashboardCardReorder>(*content, *layout);
    }

    Ids shown() const {
        Ids ids;
        for (const auto& item : content->orderedCards.get()) ids.emplace_back(item.id());
        return ids;
    }

    Ids storedOrder() const {
        UserDefaults reread(file);
        return SettingsManager(reread).settings.get().dashboardCardOrder;
    }

    std::filesystem::path file = dir / "layout.json";
    std::unique_ptr<UserDefaults> layoutDefaults;
    DevMode devMode{defaults};
    std::shared_ptr<test::HeldExecutor> background = std::make_shared<test::HeldExecutor>();
    std::unique_ptr<SettingsManager> layout;
    std::unique_ptr<DashboardContentModel> content;
    std::unique_ptr<DashboardCardReorder> reorder;
};

Ids prefix(const Ids& ids, std::size_t count) { return Ids(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count)); }

json junkThen(std::size_t junk, const Ids& valid) {
    json order = json::array();
    for (std::size_t i = 0; i < junk; ++i) order.push_back("junk" + std::to_string(i % 3));
    for (const std::string& id : valid) order.push_back(id);
    return order;
}

// Every entry that names a card places it, wherever it stands in the list; what places none is
// said once, and the next edit stores the person's order with the move.
TEST_F(DashboardStoredOrderTest, EveryValidStoredIdKeepsItsPlaceThroughTheNextEdit) {
    struct Case {
        const char* name;
        json stored;
        Ids first;                  // the grid's first cards
        std::string unused;         // what the one notice says, empty for none
    };
    const Case cases[] = {
        {"one entry no string", {"battery", "bogus", "adapter", 42, "lifetimeStats"},
         {"battery", "adapter", "lifetimeStats", "powerFlow"}, "1 unknown (\"bogus\")"},
        {"repeats", {"adapter", "battery", "adapter", "battery", "adapter"}, {"adapter", "battery", "powerFlow"},
         "3 repeated (\"adapter\", \"battery\")"},
        {"valid past the thousandth", junkThen(1500, {"lifetimeStats", "battery"}),
         {"lifetimeStats", "battery", "powerFlow"}, "1500 unknown (\"junk0\", \"junk1\", \"junk2\")"},
        {"absent card is no loss", {"aiEnergy", "topProcesses", true}, {"topProcesses", "powerFlow"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        launchWith(c.stored);
        const Ids before = shown();
        EXPECT_EQ(prefix(before, c.first.size()), c.first);
        const std::size_t notices = capture.count(LogLevel::notice, "stored dashboard card order names ids");
        EXPECT_EQ(notices, c.unused.empty() ? 0u : 1u);
        if (!c.unused.empty()) EXPECT_EQ(capture.count(LogLevel::notice, c.unused), 1u) << c.unused;

        // A rebuild of the same stored order says nothing new.
        viewModel->aiEnergyCache.set({{HistoryTimeScale::tenMinutes, {{"claude", {{at(0), 3.0}}}}}});
        viewModel->aiEnergyCache.set({});
        ASSERT_GE(content->rebuildCount(), 3u);
        EXPECT_EQ(capture.count(LogLevel::notice, "stored dashboard card order names ids"), notices);

        // One move from the context menu: the last card one place back.
        ASSERT_TRUE(reorder->moveCard(before.back(), -1));
        const Ids after = shown();
        EXPECT_EQ(storedOrder(), after);
        EXPECT_EQ(prefix(after, c.first.size()), c.first);
    }
}

}  // namespace
}  // namespace pelmox
