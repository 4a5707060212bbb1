/*
 * Triggers the application's commands and checks what they post, then checks how the app sets Qt's
 * environment variables. The fixture listens for pelmoxOpenSettings and collects each payload in
 * posted, so a test can count the posts and look inside them. The environment tests wrap each
 * variable in ScopedEnvironment, because the functions they call write to the environment of the
 * whole test process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "App/ApplicationCommands.h"
#include "App/PelmoxApp.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Support/QtTestApplication.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {
namespace {

class ApplicationCommandsTest : public ::testing::Test {
  protected:
    ApplicationCommandsTest() {
        observer = notifications.addObserver(pelmoxOpenSettings, [this](const Notification& note) {
            posted.push_back(note.payload);
        });
    }

    QApplication& application = test::qtApplication();  // first: actions need it
    NotificationCenter notifications;
    ApplicationCommands commands{notifications};
    std::vector<nlohmann::json> posted;
    // Declared last and so destroyed first, while the center and the vector its callback fills
    // still exist.
    Subscription observer;
};

TEST_F(ApplicationCommandsTest, SettingsPostsOpenSettingsWithoutUserInformation) {
    EXPECT_EQ(commands.settings().text(), "Settings…");
    EXPECT_EQ(commands.settings().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    commands.settings().trigger();
    // An assertion, since the next line would read past the end of an empty vector.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].is_null());
}

TEST_F(ApplicationCommandsTest, DiagnosticReportOpensSettingsAtDiagnostics) {
    EXPECT_EQ(commands.diagnosticReport().text(), "Send Diagnostic Report…");
    EXPECT_TRUE(commands.diagnosticReport().shortcut().isEmpty());
    commands.diagnosticReport().trigger();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], (nlohmann::json{{"scrollTo", "diagnostics"}})) << "exactly one entry";
}

TEST_F(ApplicationCommandsTest, ShortcutWorksInAWindowItWasAddedTo) {
    QWidget window;
    commands.addTo(window);
    window.show();
    window.activateWindow();
    // Qt matches a window shortcut only in the active window, so the key must wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(posted.size(), 1u) << "once";
}

// Restores one environment variable when it goes.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may not survive the setenv below.
        // The name is kept as a bare pointer and must outlive this object.
        if (const char* old = std::getenv(name)) old_ = old;
        // Null removes the variable, while an empty string leaves it set but empty; the cases
        // below use both.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnvironment() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PelmoxAppTest, HeadlessOnlyWhenNoDisplayAndNoPlatformIsNamed) {
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        bool headless;
    };
    // The second row expects empty variables to count as unset; the last three each name one
    // variable, which is enough to prevent headless mode.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true},
        {"", "", "", true},
        {nullptr, ":0", nullptr, false},
        {nullptr, nullptr, "wayland-0", false},
        {"xcb", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        // Restored at the end of each round, which also undoes the "offscreen" written by the
        // function under test; otherwise the later rows would find a platform already named.
        ScopedEnvironment platform("QT_QPA_PLATFORM", c.platform);
        ScopedEnvironment display("DISPLAY", c.display);
        ScopedEnvironment wayland("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(PelmoxApp::chooseHeadlessPlatformIfNoDisplay(), c.headless);
        if (c.headless) {
            EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
        }
    }
}

// Frames go through the display's socket unless the user chose the transport.
TEST(PelmoxAppTest, FramesGoThroughTheSocketUnlessTheUserChose) {
    // The cast gives both list elements the type const char*, without which the loop's type could
    // not be deduced.
    for (const char* chosen : {static_cast<const char*>(nullptr), "0"}) {
        ScopedEnvironment shared("QT_XCB_NO_MITSHM", chosen);
        PelmoxApp::sendFramesThroughTheDisplaySocket();
        // Even "0" is a choice and must stay; only the unset variable becomes "1".
        EXPECT_STREQ(std::getenv("QT_XCB_NO_MITSHM"), chosen != nullptr ? chosen : "1");
    }
}

}  // namespace
}  // namespace pelmox
