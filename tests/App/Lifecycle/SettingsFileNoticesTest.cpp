/*
 * Checks that trouble with the settings file reaches the person as one notification with fitting
 * words. Each case prepares a folder, loads the defaults from it, and builds the notices from the
 * result of that load and from the settings manager. Several saves follow, so both trouble found
 * while loading and trouble met while saving get their chance to be told, and repeated.
 */
#include "App/Lifecycle/SettingsFileNotices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Services/Settings/SettingsManager.h"
#include "Support/FileAccess.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

// Every notification added, in order.
class RecordingNotifier final : public Notifier {
public:
    void setDelegate(std::weak_ptr<NotificationDelegate>) override {}
    NotificationAuthorizationStatus authorizationStatus() const override {
        return NotificationAuthorizationStatus::authorized;
    }
    // Grants permission at once, so a notice is never held back by waiting for an answer.
    void requestAuthorization(std::function<void(bool)> completion) override { completion(true); }
    std::vector<NotificationCategory> categories() const override { return {}; }
    void setCategories(std::vector<NotificationCategory>) override {}
    // The completion callback is dropped uncalled; a notice must count as told without waiting for
    // it.
    void add(NotificationRequest request, std::function<void(std::optional<std::string>)>) override {
        added.push_back(std::move(request));
    }
    void removeDelivered(const std::vector<std::string>&) override {}

    std::vector<NotificationRequest> added;
};

// The person hears of settings that are not where they thought once, in a sentence that says
// what Pelmox does about it, however often saving fails afterwards.
TEST(SettingsFileNoticesTest, EachTroubleWithTheSettingsFileIsToldOnce) {
    struct Case {
        const char* name;
        // Makes the situation in `dir`; returns the defaults file to use.
        std::function<fs::path(const fs::path& dir)> prepare;
        // Whether read access is taken away while the defaults are loaded.
        bool unreadable;
        std::vector<std::string> expectedTitles;
        const char* bodyFragment;
    };
    const Case cases[] = {
        {"contents refused and kept aside",
         [](const fs::path& dir) {
             // The stream is a temporary that closes at the end of the statement, so the text is
             // on disk before the file is loaded.
             std::ofstream(dir / "defaults.json") << "{ not json";
             return dir / "defaults.json";
         },
         false,
         {"Pelmox couldn't use your settings file"}, "It is kept as "},
        {"file that cannot be read",
         [](const fs::path& dir) {
             std::ofstream(dir / "defaults.json") << "{}";
             return dir / "defaults.json";
         },
         true,
         {"Pelmox couldn't read your settings"}, "leaves it as it is and uses its default settings"},
        {"every save refused",
         [](const fs::path& dir) {
             std::ofstream(dir / "not a folder") << "x";  // where the settings folder should be
             // A path below a regular file can't exist, so loading finds nothing to complain about
             // but saving fails each time.
             return dir / "not a folder" / "defaults.json";
         },
         false,
         {"Pelmox couldn't save your settings"}, "Pelmox keeps trying and saves them as soon as it can"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto file = c.prepare(dir.path());
        // Optional, because in one case the object has to be constructed inside a callback and
        // still be there after it.
        std::optional<UserDefaults> defaults;
        if (c.unreadable) {
            // The file is read by the constructor, so only that has to run without access.
            test::withoutReadAccess(file, [&] { defaults.emplace(file); });
        } else {
            defaults.emplace(file);
        }
        SettingsManager settings(*defaults);
        const auto notifier = std::make_shared<RecordingNotifier>();
        // The load notice is passed in because loading is already over. Failed saves come later,
        // so the notices must be built before the loop below.
        SettingsFileNotices notices(settings, notifier, defaults->loadNotice(), defaults->file());
        // Three attempts, so a notice given per failure would show up as three titles instead of
        // one.
        for (int i = 0; i < 3; ++i) settings.save();

        std::vector<std::string> titles;
        for (const auto& request : notifier->added) titles.push_back(request.title);
        EXPECT_EQ(titles, c.expectedTitles);
        // Stops here when nothing was added, since front() below needs an element.
        ASSERT_FALSE(notifier->added.empty());
        EXPECT_NE(notifier->added.front().body.find(c.bodyFragment), std::string::npos) << notifier->added.front().body;
    }
}

}  // namespace
}  // namespace pelmox
