/*
 * Runs the complete settings panel against real settings storage in a temporary directory, with a
 * hand-driven clock and main queue. The fixture's show() builds a panel from the services as they
 * stand, so a test changes services first and opens the panel afterwards. Controls are then found
 * by accessible or object name and operated as a user would, and the results are read from the
 * stored record, the defaults or the widgets. Work that is queued or timed moves on through
 * step(), while changes to settings are mostly expected to show at once.
 */
#include "Views/Settings/SettingsView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPropertyAnimation>
#include <QSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Models/Settings/DevMode.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Desktop/EventStore.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Lifecycle/LoginItemControl.h"
#include "Services/MCP/MCPServer.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/QtTestApplication.h"
#include "Support/ScriptedAlerts.h"
#include "Support/TempDir.h"
#include "ViewModels/Settings/PowerRulesController.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Settings/SettingsSectionBodies.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// The panel shown off screen at the dashboard sheet's ideal size, on a virtual clock.
class SettingsViewTest : public ::testing::Test {
  protected:
    // Members are initialised before this body runs, so the clock and the defaults are ready to be
    // handed over. The services keep a plain pointer to the defaults, which the fixture outlives
    // by owning both.
    SettingsViewTest() {
        test::qtApplication();
        services->clock = clock;
        services->defaults = &defaults;
    }
    // The panel is destroyed while the settings, queue and services it was given still exist, and
    // the events it leaves behind are run before they go too.
    ~SettingsViewTest() override {
        view.reset();
        test::processPostedEvents();
    }

    // Opens a panel, replacing the one before, so widget pointers taken from an earlier panel must
    // not be used after a second call. The window is never put on a screen, yet it gets a real
    // layout at 440 by 640.
    SettingsView& show(std::optional<std::string> target = std::nullopt) {
        view = std::make_unique<SettingsView>(
            SettingsView::Inputs{settings, &devMode, notifications, services, mainQueue}, std::move(target),
            [this] { ++closes; });
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(440, 640);
        view->show();
        test::processPostedEvents();
        return *view;
    }
    // The order is a chain: advancing the clock can release timed work, pumping runs what reached
    // the main queue, and the events that work posted are delivered last. A step of 0s runs queued
    // work without letting time pass.
    void step(Duration delta) {
        clock->advance(delta);
        mainQueue->pump();
        test::processPostedEvents();
    }
    // The switch or picker of the row titled `title`; null when the row is hidden or absent.
    template <typename Control>
    Control* row(const QString& title) const {
        // Matching needs both the accessible name and visibility within the panel, which is why a
        // null result can stand for a hidden row as well as a missing one.
        for (auto* control : view->findChildren<Control*>()) {
            if (control->accessibleName() == title && control->isVisibleTo(view.get())) return control;
        }
        return nullptr;
    }
    // Collects the titles in child order, which is the order the cards were added, without asking
    // whether a title is visible.
    std::vector<QString> sectionTitles() const {
        std::vector<QString> titles;
        for (auto* label : view->findChildren<TokenLabel*>(QStringLiteral("SettingsSectionTitle"))) {
            titles.push_back(label->text());
        }
        return titles;
    }

    // Declaration order is load-bearing: the directory precedes the defaults file inside it, and
    // the defaults precede the settings and developer mode built on them. Destruction runs the
    // other way round.
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    DevMode devMode{defaults};
    NotificationCenter notifications;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<SettingsPanelServices> services = std::make_shared<SettingsPanelServices>();
    std::unique_ptr<SettingsView> view;
    int closes = 0;
};

TEST_F(SettingsViewTest, TheCardsFollowTheSectionListAndItsConditions) {
    show();
    EXPECT_EQ(sectionTitles(), (std::vector<QString>{"DISPLAY", "GENERAL", "SOFTWARE UPDATE", "INSIGHTS", "POWER RULES",
                                                     "DATA", "DATA & HISTORY", "MCP SERVER", "ADVANCED"}));
    // The open panel is not expected to notice this; a second show() builds one that does. The new
    // card lands at index 3, where INSIGHTS was, straight after SOFTWARE UPDATE.
    services->systemOffersChargeLimit = [] { return true; };
    show();
    EXPECT_EQ(sectionTitles()[3], QStringLiteral("BATTERY CHARGING"));
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("OpenBatterySettingsButton")), nullptr);
}

// Developer mode shows the five developer rows and every menu-bar style; off, they go at once
// and the picker offers wattage alone, while the stored values stay.
TEST_F(SettingsViewTest, DeveloperModeShowsTheDeveloperRowsOfDisplay) {
    // Stored before the panel opens, so the picker starts with a stored style it may not offer. It
    // shows Wattage, its single entry, without overwriting the percentage.
    settings.settings.modify([](PelmoxSettings& record) { record.menuBarMode = MenuBarMode::percentage; });
    show();
    const QStringList developerRows{"Color Coding", "Container Borders", "Smooth Charts", "Stacked System Power"};
    for (const QString& title : developerRows) EXPECT_EQ(row<SwitchToggle>(title), nullptr) << title.toStdString();
    EXPECT_EQ(row<QComboBox>("Color-blind Mode"), nullptr);
    QComboBox* mode = row<QComboBox>("Menu Bar Mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->count(), 1);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Wattage"));
    ASSERT_NE(row<SwitchToggle>("Show Idle Time on Graphs"), nullptr);
    ASSERT_NE(row<QComboBox>("Temperature"), nullptr);

    devMode.setEnabled(true);
    for (const QString& title : developerRows) EXPECT_NE(row<SwitchToggle>(title), nullptr) << title.toStdString();
    ASSERT_NE(row<QComboBox>("Color-blind Mode"), nullptr);
    // The pointer from before the change is still used, so the picker has to be refilled in place:
    // 1 entry grows to 6 and the stored percentage becomes the selection.
    EXPECT_EQ(mode->count(), 6);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Percentage"));

    devMode.setEnabled(false);
    EXPECT_EQ(row<SwitchToggle>("Color Coding"), nullptr);
    EXPECT_EQ(mode->count(), 1);
    // Shrinking the list changes the picker's selection, and that change must not be taken for a
    // user's choice and saved.
    EXPECT_EQ(settings.settings.get().menuBarMode, MenuBarMode::percentage);
}

// A person's click writes the record; a value written elsewhere only moves the switch.
TEST_F(SettingsViewTest, SwitchesWriteOnlyWhatAPersonChanges) {
    show();
    SwitchToggle* idle = row<SwitchToggle>("Show Idle Time on Graphs");
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(idle->isChecked()) << "absent reads as on";
    QTest::mouseClick(idle, Qt::LeftButton);
    // The stored field can also be absent, which reads as on, so comparing with false proves that
    // a value was really written.
    EXPECT_EQ(settings.settings.get().showIdleTimeOnGraphsStored, false);
    // A second manager over the same defaults sees what was saved, not what the first one holds in
    // memory.
    EXPECT_EQ(SettingsManager(defaults).settings.get().showIdleTimeOnGraphsStored, false) << "saved at once";

    int publishes = 0;
    // The subscription is kept in a variable so that it lasts through the change. Counting begins
    // after the click, so the modify below makes 1, and a switch that echoed the value back would
    // make 2.
    const auto counting = settings.settings.subscribe([&](const PelmoxSettings&) { ++publishes; });
    settings.settings.modify([](PelmoxSettings& record) { record.showCarbonFootprint = true; });
    EXPECT_TRUE(row<SwitchToggle>("Show CO\u2082 Estimate")->isChecked());
    ASSERT_NE(row<QComboBox>("Region"), nullptr);
    EXPECT_EQ(row<QComboBox>("Region")->currentText(), QStringLiteral("US Average"));
    EXPECT_EQ(publishes, 1) << "showing the new value wrote nothing back";
}

TEST_F(SettingsViewTest, TheCalendarBannerShowsOnlyWithPredictionOnAndAccessDenied) {
    // Access is denied for good: the status is fixed and a request for access never calls back, so
    // the banner cannot vanish halfway through the test.
    struct DeniedStore final : EventStore {
        EventAuthorizationStatus authorizationStatus() const override { return EventAuthorizationStatus::denied; }
        void requestFullAccess(std::function<void(bool)>) override {}
        std::vector<CalendarEvent> events(WallTime, WallTime) const override { return {}; }
        Subscription observeChanges(std::function<void()>) override { return {}; }
    };
    services->calendar = std::make_shared<DeniedStore>();
    show();
    step(0s);
    auto* caption = view->findChild<QWidget*>(QStringLiteral("CalendarPredictionCaption"));
    auto* banner = view->findChild<QWidget*>(QStringLiteral("CalendarPermissionBanner"));
    // Both widgets exist from the start and are merely hidden, which is why they can be looked up
    // once and asked again after the click.
    EXPECT_FALSE(caption->isVisibleTo(view.get()));
    EXPECT_FALSE(banner->isVisibleTo(view.get())) << "prediction off: no banner, whatever the permission";
    QTest::mouseClick(row<SwitchToggle>("Calendar Battery Prediction"), Qt::LeftButton);
    step(0s);
    EXPECT_TRUE(caption->isVisibleTo(view.get()));
    EXPECT_TRUE(banner->isVisibleTo(view.get()));
}

// The initial target and a later request while shown both bring their card to the top.
TEST_F(SettingsViewTest, ScrollRequestsBringTheirCardToTheTop) {
    SettingsView& panel = show("mcp");
    QScrollBar* bar = panel.scrollArea().verticalScrollBar();
    // Without content taller than the panel the bar could not move, and the position checks below
    // would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    QWidget* mcp = panel.anchor("mcp");
    ASSERT_NE(mcp, nullptr);
    EXPECT_EQ(panel.anchor("batteryControl"), nullptr) << "absent on this Mac: nothing to scroll to";
    // A scroll is an animation of the bar's value, started when the request comes.
    const auto scrolling = [&] {
        // The animations are looked up afresh on each call, since a pointer kept from an earlier
        // scroll might no longer be valid.
        const auto animations = panel.findChildren<QPropertyAnimation*>();
        return std::ranges::any_of(animations, [bar](const QPropertyAnimation* animation) {
            return animation->targetObject() == bar && animation->state() == QAbstractAnimation::Running;
        });
    };
    step(50ms);
    // The card's top in the coordinates of the scrolled content is the bar value that puts it at
    // the upper edge.
    const int mcpTop = mcp->mapTo(panel.scrollArea().widget(), QPoint()).y();
    // Qt's animation runs on real time and not on the virtual clock, so step() cannot finish it
    // and the test waits for events instead.
    EXPECT_TRUE(test::eventuallyProcessingEvents([&] { return !scrolling(); }));
    // A card near the end cannot reach the top: with its top at 900 and a bar maximum of 700, the
    // bar stops at 700.
    EXPECT_EQ(bar->value(), std::min(mcpTop, bar->maximum()));

    notifications.post(pelmoxOpenSettings, {{"scrollTo", "batteryControl"}});
    step(50ms);
    EXPECT_FALSE(scrolling()) << "the request came and started nothing";
    EXPECT_EQ(bar->value(), std::min(mcpTop, bar->maximum())) << "an id with no view scrolls nothing";
    EXPECT_EQ(closes, 0);
}

TEST_F(SettingsViewTest, BackEscapeAndCtrlWCloseThePanel) {
    SettingsView& panel = show();
    // The close callback just counts, so the panel survives its first close and can take the two
    // key presses after it.
    panel.backButton().click();
    EXPECT_EQ(closes, 1);
    // The keys may be handled as shortcuts, and Qt matches those against the active window.
    QApplication::setActiveWindow(&panel);
    QTest::keyClick(&panel, Qt::Key_Escape);
    QTest::keyClick(&panel, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closes, 3);
}

// Every enabled control takes the focus in turn.
// The panel's text follows the user's text scale, at once and when it changes.
TEST_F(SettingsViewTest, TextFollowsTheTextScale) {
    // Finds the label again on each call, so the same lambda works for the reopened panel as well.
    const auto titleSize = [this] {
        return view->findChildren<TokenLabel*>(QStringLiteral("SettingsSectionTitle")).front()->font().pixelSize();
    };
    show();
    const int standard = titleSize();
    settings.settings.modify([](PelmoxSettings& s) { s.textScale = TextScale::xxl; });
    test::processPostedEvents();
    EXPECT_GT(titleSize(), standard);
    const int larger = titleSize();
    // Covers the other path: here the scale is already stored when the panel is built, instead of
    // changing under an open one.
    show();
    EXPECT_EQ(titleSize(), larger) << "a panel opened at XXL";
    settings.settings.modify([](PelmoxSettings& s) { s.textScale = TextScale::m; });
    test::processPostedEvents();
    EXPECT_EQ(titleSize(), standard);
}

TEST_F(SettingsViewTest, TabReachesEveryControl) {
    SettingsView& panel = show();
    QApplication::setActiveWindow(&panel);
    std::set<QWidget*> controls;
    for (QWidget* widget : panel.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget);
        // Hidden and disabled controls are left out because Tab passes over them.
        if (control && widget->isVisibleTo(&panel) && widget->isEnabled()) controls.insert(widget);
    }
    // Guards against a lookup that finds too little: with an empty set the loops below would pass
    // without checking anything.
    ASSERT_GE(controls.size(), 12u);
    panel.backButton().setFocus();
    std::set<QWidget*> reached;
    // Twice as many presses as controls, for example 24 for 12, leaves room for stops on widgets
    // outside the set, such as spin boxes. The focus is recorded before the key goes out, so the
    // back button at the start counts.
    for (std::size_t press = 0; press < 2 * controls.size(); ++press) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* control : controls) {
        EXPECT_TRUE(reached.contains(control))
            << control->metaObject()->className() << " " << control->accessibleName().toStdString();
    }
}

// The chosen export format is plainly marked, in either appearance, and the mark follows the
// choice, not the keyboard focus.
TEST_F(SettingsViewTest, TheChosenExportFormatIsMarkedApartFromTheFocus) {
    show();
    const auto formats = view->findChildren<QAbstractButton*>(QStringLiteral("ExportFormat"));
    // Exactly two segments are needed, since 1 - chosen is used below to name the other one.
    ASSERT_EQ(formats.size(), 2);
    // The colour at the middle of a segment's left edge: its fill, beside the centred text.
    const auto fill = [](QAbstractButton* segment) {
        // grab() renders the widget into a pixmap, so the colours can be read although nothing is
        // on a screen.
        const QImage picture = segment->grab().toImage();
        return picture.pixelColor(picture.width() / 8, picture.height() / 2);
    };
    const auto chosenIsMarked = [&](int chosen) {
        const QColor marked = fill(formats[chosen]);
        const QColor other = fill(formats[1 - chosen]);
        EXPECT_TRUE(formats[chosen]->isChecked());
        EXPECT_FALSE(formats[1 - chosen]->isChecked());
        // Lightness and hue distances are added so that either can carry the difference in a light
        // or a dark appearance. QColor gives a grey the hue -1, so grey beside a hue of 210
        // already scores 211.
        EXPECT_GT(std::abs(marked.lightness() - other.lightness()) + std::abs(marked.hue() - other.hue()), 60)
            << marked.name().toStdString() << " against " << other.name().toStdString();
        EXPECT_GT(marked.saturation(), 150) << "the accent colour";
        EXPECT_LT(other.saturation(), 60);
    };
    chosenIsMarked(0);  // CSV at first
    // Focus goes to the segment that is not chosen, and the mark must stay on the first.
    formats[1]->setFocus();
    test::processPostedEvents();
    chosenIsMarked(0);
    formats[1]->click();
    test::processPostedEvents();
    chosenIsMarked(1);
    // The reverse case: the second is chosen now and the focus returns to the first, so neither
    // position is favoured.
    formats[0]->setFocus();
    test::processPostedEvents();
    chosenIsMarked(1);
}

TEST_F(SettingsViewTest, AToastShowsAtTheBottomForItsTime) {
    SettingsView& panel = show();
    EXPECT_EQ(panel.toast(), nullptr);
    panel.controller().openBatterySettings();
    // The toast is there as soon as the call returns, with no step in between.
    ASSERT_NE(panel.toast(), nullptr);
    EXPECT_EQ(panel.toast()->text().toStdString(), SettingsPanelController::batterySettingsFailure);
    // The accessible name repeats the text so that assistive tools can announce it, and plain text
    // format keeps markup in a message from being interpreted.
    EXPECT_EQ(panel.toast()->accessibleName(), panel.toast()->text());
    EXPECT_EQ(panel.toast()->textFormat(), Qt::PlainText);
    // The lifetime is measured on the virtual clock, so the test does not really wait four
    // seconds.
    step(4s);
    EXPECT_EQ(panel.toast(), nullptr);
}

// A login item the system refuses to turn on, remembering every opt-out written.
class RefusingLoginItem final : public LoginItemControl {
  public:
    bool isEnabled() const override { return false; }
    // A returned string is the error to show and nullopt means success, so turning on fails while
    // turning off goes through.
    std::optional<std::string> setEnabled(bool enabled) override {
        if (enabled) return std::string("refused");
        return std::nullopt;
    }
    bool userDisabled() const override { return optOut.value_or(false); }
    void setUserDisabled(bool disabled) override { optOut = disabled; }
    // Empty until an opt-out is written, which tells "never written" apart from a written false.
    std::optional<bool> optOut;
};

// The switch a person clicked on goes back off when the system refuses, and that write-back
// never records an opt-out the person did not make.
TEST_F(SettingsViewTest, ARefusedLaunchAtLoginWritesNoOptOut) {
    auto loginItem = std::make_shared<RefusingLoginItem>();
    // The test keeps its own pointer to read the recorded opt-out after the panel has used the
    // object.
    services->loginItem = loginItem;
    show();
    SwitchToggle* launch = row<SwitchToggle>("Launch at Login");
    ASSERT_NE(launch, nullptr);
    QTest::mouseClick(launch, Qt::LeftButton);
    step(0s);
    EXPECT_FALSE(launch->isChecked());
    // Both an untouched value and a stored false pass; what must not appear is true, which the
    // switch going back off could cause if it were handled like a click.
    EXPECT_NE(loginItem->optOut, true);
    auto* error = view->findChild<TokenLabel*>(QStringLiteral("LaunchAtLoginError"));
    EXPECT_EQ(error->text(), QStringLiteral("refused"));
}

// Rules are added from the menu, stepped in place and deleted from their row.
TEST_F(SettingsViewTest, PowerRuleRowsEditTheStoredRules) {
    show();
    auto* menu = view->findChild<QMenu*>(QStringLiteral("AddRuleEntries"));
    ASSERT_NE(menu, nullptr);
    menu->actions()[0]->trigger();
    // The row for the new rule is looked up after queued work has run.
    step(0s);
    auto* stepper = row<QSpinBox>("Battery \u2264");
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(stepper->text(), QStringLiteral("30%"));
    stepper->stepUp();
    // One step moves the threshold by 5, from 30 to 35, and the record follows without a step()
    // call.
    EXPECT_EQ(settings.settings.get().lowPowerRules.at(0).thresholdPercent, 35);
    EXPECT_EQ(row<QSpinBox>("Battery \u2264"), stepper) << "an edit keeps the row";
    stepper->setValue(100);
    // The spin box limits values to its range, so a request for 100 is stored as 80.
    EXPECT_EQ(settings.settings.get().lowPowerRules.at(0).thresholdPercent, 80);

    // The unit is switched before the heat rule is added, so its row shows Fahrenheit from the
    // beginning.
    settings.settings.modify([](PelmoxSettings& record) { record.temperatureUnit = TemperatureUnit::fahrenheit; });
    menu->actions()[2]->trigger();
    step(0s);
    auto* heat = row<QSpinBox>("Charging \u2265");
    ASSERT_NE(heat, nullptr);
    EXPECT_EQ(heat->text(), QStringLiteral("100\u00B0F"));
    auto deletes = view->findChildren<SettingsPlainButton*>(QStringLiteral("DeleteRuleButton"));
    ASSERT_EQ(deletes.size(), 2u);
    // The buttons come in rule order, so the first belongs to the battery rule, and the heat rule
    // is the one left in the record.
    deletes[0]->click();
    step(0s);
    ASSERT_EQ(settings.settings.get().lowPowerRules.size(), 1u);
    EXPECT_EQ(settings.settings.get().lowPowerRules[0].kind, LowPowerRule::Kind::batteryHot);
}

// The Debug Mode row is there for everyone; the uninstall covers the panel until the end.
TEST_F(SettingsViewTest, TheEndOfThePanelSwitchesDebugModeAndUninstalls) {
    test::ScriptedAlerts alerts;
    int quits = 0;
    services->alerts = &alerts;
    services->quit = [&quits] { ++quits; };
    SettingsView& panel = show();
    SwitchToggle* debug = row<SwitchToggle>("Debug Mode");
    ASSERT_NE(debug, nullptr);
    QTest::mouseClick(debug, Qt::LeftButton);
    // The click is checked in the defaults themselves, under the key where developer mode is kept.
    EXPECT_EQ(defaults.boolean("PelmoxDevMode"), true);
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("SettingsFooter")), nullptr);
    EXPECT_NE(panel.anchor("diagnostics"), nullptr);

    EXPECT_EQ(panel.uninstallOverlay(), nullptr);
    // The answer is scripted before the click, because the click is what raises the question.
    alerts.answerNext(0);
    auto* uninstall = view->findChild<SettingsPlainButton*>(QStringLiteral("UninstallButton"));
    uninstall->click();
    step(0s);
    ASSERT_NE(panel.uninstallOverlay(), nullptr);
    // The overlay takes the panel's full rectangle and the button is disabled, so the uninstall
    // cannot be started a second time from here.
    EXPECT_EQ(panel.uninstallOverlay()->geometry(), panel.rect());
    EXPECT_FALSE(uninstall->isEnabled());
    EXPECT_EQ(quits, 1);
}

// The MCP Server card: the switch writes the default and posts its notification, the snippets
// show only while it is on, the status reads the server's state, and Copy marks its row.
TEST_F(SettingsViewTest, MCPCardSwitchStatusAndSnippets) {
    struct Clipboard final : Pasteboard {
        void clearContents() override { text.clear(); }
        void setString(const std::string& value) override { text = value; }
        std::string text;
    };
    auto clipboard = std::make_shared<Clipboard>();
    services->pasteboard = clipboard;
    services->mcpBridgePath = "/opt/Pelmox/bin/pelmox-mcp";
    // Captured by reference below, so assigning it later changes what the card reads. It starts
    // empty, as with no server.
    std::optional<MCPServer::Snapshot> server;
    services->mcpServer = [&server] { return server; };
    int posts = 0;
    // The returned observer is held in a variable for the length of the test, so posts keep being
    // counted.
    const auto observer = notifications.addObserver(MCPServer::enabledKey, [&](const Notification&) { ++posts; });
    SettingsView& panel = show("mcp");
    auto* toggle = dynamic_cast<SwitchToggle*>(panel.findChild<QWidget*>(QStringLiteral("MCPServerSwitch")));
    auto* status = dynamic_cast<TokenLabel*>(panel.findChild<QWidget*>(QStringLiteral("MCPServerStatus")));
    auto* http = panel.findChild<QWidget*>(QStringLiteral("MCPSnippet-HTTP"));
    ASSERT_TRUE(toggle && status && http);
    EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("SettingsSectionStandIn")), nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Stopped"));
    EXPECT_FALSE(http->isVisibleTo(&panel));

    toggle->click();
    test::processPostedEvents();
    EXPECT_EQ(defaults.boolean(MCPServer::enabledKey), true);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(http->isVisibleTo(&panel));
    // The text depends on the switch and the snapshot together: off gives Stopped, on without a
    // snapshot gives Starting, and on with a running snapshot gives the address.
    EXPECT_EQ(status->text(), QStringLiteral("Starting\u2026"));

    server = MCPServer::Snapshot{true, std::nullopt};
    // Changing the snapshot alone tells the card nothing; this notification makes it read the
    // state again.
    notifications.post(MCPServer::stateChangedNotification);
    test::processPostedEvents();
    EXPECT_EQ(status->text(), QStringLiteral("Running on 127.0.0.1:8473"));

    panel.findChild<QAbstractButton*>(QStringLiteral("MCPCopy-stdio"))->click();
    EXPECT_EQ(clipboard->text, "/opt/Pelmox/bin/pelmox-mcp");
    // The marks in the snippet rows share one object name, so the row is found first and the mark
    // is searched for inside it.
    const auto mark = [&](const QString& row) {
        QWidget* found = panel.findChild<QWidget*>(row)->findChild<QWidget*>(QStringLiteral("MCPCopyMark"));
        return dynamic_cast<SymbolView&>(*found).symbolName();
    };
    EXPECT_EQ(mark(QStringLiteral("MCPSnippet-stdio")), "checkmark");
    EXPECT_EQ(mark(QStringLiteral("MCPSnippet-HTTP")), "doc.on.doc");
    // The checkmark is temporary and timed on the virtual clock; after 1500 ms the copied row
    // shows its usual symbol again.
    step(1500ms);
    EXPECT_EQ(mark(QStringLiteral("MCPSnippet-stdio")), "doc.on.doc");
}

}  // namespace
}  // namespace pelmox
