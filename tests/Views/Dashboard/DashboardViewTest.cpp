/*
 * Checks the built dashboard: how the grid packs and keeps its cards, what the cards show, how the
 * settings sheet and sandbox panel open and close, and how the hero and the backdrop paint or
 * rebuild. Most tests prepare state, call makeWindow, change a model and run the posted events
 * before looking at widgets, because the interface catches up with its models through the event
 * queue. The gallery and backdrop tests stand apart from the fixture and start the Qt application
 * themselves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "GalleryCatalog.h"
#include "Models/Settings/DevMode.h"
#include "Models/Settings/SandboxConfig.h"
#include "Support/QtTestApplication.h"
#include "Support/ViewModelFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Dashboard/DashboardBackdrop.h"
#include "Views/Dashboard/DashboardCardBodies.h"
#include "Views/Dashboard/DashboardCardView.h"
#include "Views/Dashboard/DashboardFlowLayout.h"
#include "Views/Dashboard/DashboardGridView.h"
#include "Views/Dashboard/DashboardSessionsBody.h"
#include "Views/Dashboard/DashboardToolbar.h"
#include "Views/Dashboard/DashboardViewFixture.h"
#include "Views/Dashboard/DashboardWindow.h"
#include "Views/Dashboard/DashboardContentView.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Hero/DashboardHeroView.h"
#include "Views/Hero/WirelessClusterView.h"
#include "Views/Shared/SessionsView.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Shared/TimeScaleSelector.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// A body that asks for far more height than a cell has.
QWidget* tallBody(const DashboardCardContext&) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("TallBody"));
    // Well above the 498 points a card gets, so the body is sure to overflow.
    body->setMinimumHeight(900);
    return body;
}

// The fixture's dashboard with a card body far taller than its cell.
class DashboardViewTest : public test::DashboardViewFixture {
  protected:
    // Just the battery card gets a body here, so a card such as the adapter falls back to the
    // placeholder. This has to happen before makeWindow, which hands services to the window.
    DashboardViewTest() {
        auto bodies = std::make_shared<DashboardCardBodies>();
        bodies->add("battery", tallBody);
        services.cardBodies = bodies;
    }
};

TEST_F(DashboardViewTest, TheGridPacksTwoCardsPerBandAndKeepsEveryBodyInItsCell) {
    makeWindow();
    ASSERT_EQ(grid().cards().size(), 11u);
    // The grid's own width less its 40 points of padding.
    grid().setFixedWidth(1040);
    // Sizing the grid directly frees the expected numbers from the window's size and scroll area.
    grid().resize(1040, grid().heightForWidth(1040));
    test::processPostedEvents();
    // Eleven cards at two per band need six bands, the last one half empty. The sum is 10 above,
    // 2880 for twelve rows, 198 for the eleven gaps and 24 below, 3112 in all.
    EXPECT_EQ(grid().height(), 10 + 12 * 240 + 11 * 18 + 24) << "six bands of two rows, padded";
    const auto cards = grid().cards();
    for (std::size_t k = 0; k < cards.size(); ++k) {
        SCOPED_TRACE(cards[k]->cardId());
        // Of 1040 points, 1000 remain inside the padding; less the 18 gap, each column gets 491,
        // so the second starts 509 further right. A card spans two rows and their gap, 240 + 18 +
        // 240 = 498, and bands repeat every 516. Card k = 3 therefore sits at x 529, y 526.
        const QRect expected(20 + (k % 2 == 0 ? 0 : 509), 10 + 516 * static_cast<int>(k / 2), 491, 498);
        EXPECT_EQ(cards[k]->geometry(), expected);
    }
    // The tall body is clipped by its card: the card keeps its cell and the next band stays put.
    DashboardCardView* battery = grid().card("battery");
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->body()->objectName(), QStringLiteral("TallBody"));
    // The body's geometry is in the card's coordinates, so a bottom beyond the card's height shows
    // that it overflows and that the card did not grow to fit it.
    EXPECT_GT(battery->body()->geometry().bottom(), battery->height());
    EXPECT_EQ(battery->height(), 498);
    EXPECT_EQ(grid().card("energyByApp")->y(), battery->y() + 516);
}

TEST_F(DashboardViewTest, CardsShowTheirTitleBadgeAccessoryAndAPlaceholderBody) {
    DisplayState display = DisplayState::loading();
    display.dailySocRangeText = "Today: 20% \u2014 80%";
    display.dailySocRangeColor = ThemeColors::green();
    viewModel->displayState.set(display);
    makeWindow();

    DashboardCardView* adapter = grid().card("adapter");
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->titleLabel().text(), QStringLiteral("Power Adapter"));
    // Plain text keeps Qt from reading markup in a title.
    EXPECT_EQ(adapter->titleLabel().textFormat(), Qt::PlainText);
    EXPECT_NE(adapter->badge(), nullptr);
    EXPECT_EQ(adapter->accessory(), nullptr);
    // No body is registered for the adapter, so it shows a dash in a TokenLabel.
    auto* placeholder = dynamic_cast<TokenLabel*>(adapter->body());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), QStringLiteral("\u2014"));

    ASSERT_NE(grid().card("battery")->accessory(), nullptr);
    // The accessory drops the leading "Today: " of the range text and takes over its colour.
    EXPECT_EQ(grid().card("battery")->accessory()->text(), QStringLiteral("20% \u2014 80%"));
    EXPECT_EQ(grid().card("battery")->accessory()->color(), ThemeColors::green());
    ASSERT_NE(grid().card("topProcesses")->accessory(), nullptr);
    EXPECT_EQ(grid().card("topProcesses")->accessory()->text(), QStringLiteral("last 10 min"));
}

TEST_F(DashboardViewTest, ARebuildKeepsTheWidgetsOfCardsThatStay) {
    // The stored order names just two cards. The rest are still shown after them, as the count of
    // twelve further down confirms.
    settings.settings.modify([](PelmoxSettings& record) { record.dashboardCardOrder = {"battery", "adapter"}; });
    makeWindow();
    EXPECT_EQ(shownIds().front(), "battery");
    DashboardCardView* battery = grid().card("battery");
    const auto computations = grid().flowLayout().cache().computations();

    // The first session adds a card at the end; the others keep their widgets and places.
    DisplayState display = viewModel->displayState.get();
    display.sessions.push_back(SessionRecord{});
    viewModel->displayState.set(display);
    test::processPostedEvents();
    // Comparing pointers is the point: a card that was deleted and built again would show the same
    // content at another address and lose its widget state.
    EXPECT_EQ(grid().card("battery"), battery);
    EXPECT_EQ(shownIds().back(), "recentSessions");
    EXPECT_EQ(shownIds().size(), 12u);

    // Reordering cards of equal span moves widgets, not the packing.
    auto cards = content().model().orderedCards.get();
    std::swap(cards[0], cards[1]);
    // Sampled after the new session's own layout, so the later comparison covers the swap alone.
    // The packing depends on the spans and not on which card has them, so swapping two equal spans
    // must not raise the count.
    const auto before = grid().flowLayout().cache().computations();
    content().model().setOrderedCards(cards);
    // Keeping the width and asking for its height again sends the layout back to its cache; a
    // needless new packing would be counted here.
    grid().resize(grid().width(), grid().heightForWidth(grid().width()));
    test::processPostedEvents();
    EXPECT_EQ(shownIds()[0], "adapter");
    EXPECT_EQ(grid().card("battery"), battery);
    EXPECT_EQ(grid().flowLayout().cache().computations(), before);
    EXPECT_GE(before, computations);
}

TEST_F(DashboardViewTest, TheRecentSessionsCardShowsItsSessions) {
    // Replaces the tall body set up by the fixture, since this test needs the real sessions body.
    services.cardBodies = DashboardCardBodies::standard();
    DisplayState display = DisplayState::loading();
    SessionRecord session;
    session.startTime = at(0);
    session.endTime = at(3600);
    session.startPct = 40;
    session.endPct = 80;
    session.isCharging = true;
    session.mode = PowerSessionMode::charging;
    // Two identical records must still give two rows; they are not merged.
    display.sessions = {session, session};
    viewModel->displayState.set(display);
    makeWindow();

    DashboardCardView* card = grid().card("recentSessions");
    ASSERT_NE(card, nullptr);
    auto* body = dynamic_cast<DashboardSessionsBody*>(card->body());
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isVisible());
    const auto rows = body->list().rows();
    ASSERT_EQ(rows.size(), 2u);
    for (QWidget* row : rows) {
        EXPECT_TRUE(row->isVisible());
        // Mapped into the card's coordinates, the row has to lie wholly within the card. A row
        // that is visible by its flag but clipped at the edge, or squeezed to no height, fails
        // here.
        const QRect inCard(row->mapTo(card, QPoint()), row->size());
        EXPECT_GT(inCard.height(), 0);
        EXPECT_TRUE(card->rect().contains(inCard)) << "row at " << inCard.y() << " of " << inCard.height();
    }
}

TEST_F(DashboardViewTest, SettingsOpenAsASheetFromTheButtonTheShortcutAndRequests) {
    makeWindow();
    DashboardToolbar& toolbar = window->toolbar();
    EXPECT_EQ(toolbar.settingsButton().accessibleName(), QStringLiteral("Settings"));
    EXPECT_EQ(toolbar.settingsButton().toolTip(), QStringLiteral("Open Settings"));

    // The request carries the section to scroll to, and the sheet opens once the posted events
    // have run.
    notifications.post(pelmoxOpenSettings, {{"scrollTo", "diagnostics"}});
    test::processPostedEvents();
    QDialog* sheet = content().settingsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet->width(), 380);
    auto* panel = sheet->findChild<SettingsView*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->controller().initialScrollTarget(), "diagnostics");

    // Its back control closes it.
    panel->backButton().click();
    test::processPostedEvents();
    // The sheet and the model's flag have to fall together; a flag left set would leave the next
    // request with nothing to change.
    EXPECT_EQ(content().settingsSheet(), nullptr);
    EXPECT_FALSE(content().model().showSettings.get());

    // The gear opens it with the last request's section; so does Ctrl+,.
    toolbar.settingsButton().click();
    test::processPostedEvents();
    ASSERT_NE(content().settingsSheet(), nullptr);
    // The sheet is fetched anew because the earlier pointer belongs to the closed one. The click
    // names no section, so the one from the request is still in force.
    EXPECT_EQ(content().settingsSheet()->findChild<SettingsView*>()->controller().initialScrollTarget(), "diagnostics");
    // QDialog answers the Escape key by calling reject(), so this takes the same way out.
    content().settingsSheet()->reject();
    test::processPostedEvents();
    EXPECT_FALSE(content().model().showSettings.get()) << "Escape closes it too";

    // Qt matches window shortcuts against the active window, and one kept off the screen is not
    // activated by the desktop.
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    test::processPostedEvents();
    EXPECT_TRUE(content().model().showSettings.get());
}

TEST_F(DashboardViewTest, TheSandboxToggleAndPanelNeedDeveloperMode) {
    makeWindow();
    DashboardToolbarButton& toggle = window->toolbar().sandboxToggle();
    // isVisibleTo asks whether the button would show if the window did, so the answer turns on the
    // toggle's own hidden state.
    EXPECT_FALSE(toggle.isVisibleTo(window.get()));

    devMode.setEnabled(true);
    test::processPostedEvents();
    EXPECT_TRUE(toggle.isVisibleTo(window.get()));
    EXPECT_EQ(toggle.accessibleName(), QStringLiteral("Toggle Sandbox Panel"));
    EXPECT_EQ(toggle.tint(), SystemColors::secondary());
    sandbox->setEnabled(true);
    test::processPostedEvents();
    EXPECT_EQ(toggle.tint(), ThemeColors::orange()) << "orange while the sandbox drives the readings";

    toggle.click();
    test::processPostedEvents();
    ASSERT_NE(content().sandboxPanel(), nullptr);
    EXPECT_TRUE(content().sandboxPanel()->isVisible());

    devMode.setEnabled(false);
    test::processPostedEvents();
    // Leaving developer mode removes an open panel altogether, although the sandbox itself is
    // still enabled.
    EXPECT_EQ(content().sandboxPanel(), nullptr);
    EXPECT_FALSE(toggle.isVisibleTo(window.get()));
}

TEST_F(DashboardViewTest, TabReachesEveryToolbarControl) {
    devMode.setEnabled(true);
    makeWindow();
    DashboardToolbar& toolbar = window->toolbar();
    for (QWidget* control : std::initializer_list<QWidget*>{&toolbar.sandboxToggle(), &toolbar.settingsButton()}) {
        // TabFocus is one bit of the policy, so testing the bit also passes for wider policies
        // such as StrongFocus.
        EXPECT_NE(control->focusPolicy() & Qt::TabFocus, 0) << control->objectName().toStdString();
    }
    EXPECT_NE(toolbar.timeScale().focusPolicy() & Qt::TabFocus, 0);
}

TEST_F(DashboardViewTest, TheWindowIsDarkWhateverTheDesktop) {
    // The light palette is in place before the window is built, so a window that merely inherited
    // it would come out light.
    QApplication::setPalette(paletteFor(Appearance::light));
    makeWindow();
    EXPECT_EQ(appearanceOf(*window), Appearance::dark);
    EXPECT_EQ(appearanceOf(*grid().card("adapter")), Appearance::dark);
    // The palette belongs to the whole application, so it is put back for the tests that follow.
    QApplication::setPalette(QPalette());
}

TEST(DashboardGalleryTest, TheGalleryPageIsTheDarkDashboardWithEveryCard) {
    test::qtApplication();
    const gallery::GalleryEntry* entry = gallery::findGalleryEntry("dashboard");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(gallery::galleryAppearances(*entry), std::vector<Appearance>{Appearance::dark});
    // Light is requested on purpose: the page lists dark as its one appearance and has to come out
    // dark anyway. The pixel checked below sits near the bottom edge, at 550, 1596.
    const QImage image = gallery::renderGalleryEntry(*entry, Appearance::light);
    EXPECT_EQ(image.size(), QSize(1100, 1600));
    EXPECT_LT(image.pixelColor(image.width() / 2, image.height() - 4).lightness(), 40);
}

// The connected devices change under a shown dashboard: all gone, many more on every port, and
// back, at window sizes where the hero's wireless devices move between their rows and their
// summary as the picture grows and shrinks. Each rebuild of the wireless rows happens within the
// showing of the rows it replaces; the rows must outlive that.
TEST_F(DashboardViewTest, TheHeroFollowsDevicesGoingAndComingWithTheDashboardBuilt) {
    // Set before makeWindow so that the dashboard is built with this hero. The fixed model and
    // chip name keep the picture independent of the machine running the test.
    services.makeHero = [](const DashboardEnvironment& environment) -> QWidget* {
        return new DashboardHeroView({.viewModel = environment.viewModel,
                                      .settings = environment.settings,
                                      .detectedModel = [] { return MacModel::macBookPro; },
                                      .chipName = "M3 Max",
                                      .sandbox = environment.services.sandbox});
    };
    SandboxConfig::Values dock;
    dock.externalMonitor = true;
    dock.dock = true;
    dock.externalDrive = true;
    const std::vector<USBDevice> original = dock.simulatedUSBDevices();
    std::vector<USBDevice> many;
    // The same devices again on three more sets of ports.
    for (std::int64_t copy = 1; copy <= 3; ++copy) {
        for (USBDevice device : original) {
            // Each copy needs its own ports and ids or it would clash with the others. A location
            // of 0x01100000 becomes 0x04100000, 0x07100000 and 0x0A100000, and an id gains "-1",
            // "-2" or "-3". The location is dereferenced, so every simulated device must have one.
            device.locationID = *device.locationID + copy * 0x3000000;
            device.id += "-" + std::to_string(copy);
            many.push_back(device);
        }
    }
    DisplayState display = viewModel->displayState.get();
    WirelessDevice keyboard;
    keyboard.id = "kb";
    keyboard.name = "Magic Keyboard";
    keyboard.batteryLevel = 82;
    keyboard.category = WirelessDevice::Category::keyboard;
    WirelessDevice mouse = keyboard;
    mouse.id = "mouse";
    mouse.name = "Magic Mouse";
    mouse.category = WirelessDevice::Category::mouse;
    display.wirelessDevices = {keyboard, mouse};
    display.usbDevices = original;
    viewModel->displayState.set(display);
    makeWindow();
    // No meta-object of its own: found by name, then checked.
    auto* hero = dynamic_cast<DashboardHeroView*>(content().findChild<QWidget*>(QStringLiteral("DashboardHero")));
    ASSERT_NE(hero, nullptr);

    // Empty, then one device more at each step up to many, and back: somewhere on the way the
    // picture's height crosses the room the wireless rows need.
    std::vector<std::vector<USBDevice>> steps{original, {}};
    for (std::size_t count = 1; count <= many.size(); ++count) steps.emplace_back(many.begin(), many.begin() + count);
    // The test of count happens before it drops, so the body sees size - 1 down to 0 and the way
    // back ends with no devices. Were there 9 devices in many, the list would hold 2 + 9 + 9 + 2 =
    // 22 steps. The last two jump from none to all and then to the original set.
    for (std::size_t count = many.size(); count-- > 0;) steps.emplace_back(many.begin(), many.begin() + count);
    steps.push_back(many);
    steps.push_back(original);
    for (const QSize size : {QSize(900, 700), QSize(1100, 1600), QSize(700, 520), QSize(1280, 800), QSize(1000, 900)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        test::processPostedEvents();
        for (const std::vector<USBDevice>& devices : steps) {
            // Starting from the current state changes just the wired devices; the keyboard and
            // mouse stay, so the wireless rows react to the room alone.
            DisplayState next = viewModel->displayState.get();
            next.usbDevices = devices;
            viewModel->displayState.set(next);
            test::processPostedEvents();
            const WirelessClusterView& wireless = hero->wireless();
            EXPECT_EQ(wireless.isVisibleTo(hero), wireless.placement() != WirelessPlacement::none);
            // Touching each row after the events have run would expose one that is already
            // destroyed or was left with another parent.
            for (QWidget* row : wireless.rows()) EXPECT_EQ(row->parentWidget(), &wireless);
        }
    }
}


// Any part of the backdrop, painted on its own, is that part of the whole, at 1 and at 2 pixels
// per point, with a dot at every grid point and plain background between them.
TEST(DashboardBackdropTest, APartPaintedAloneMatchesTheWholeWithADotAtEveryGridPoint) {
    test::qtApplication();
    DashboardBackdropView backdrop;
    backdrop.resize(101, 77);
    for (const int scale : {1, 2}) {
        // The image is exactly as large as the area and the painter is not shifted, so
        // paintBackdrop has to put the area's top left corner at the painter's origin.
        const auto paint = [&](const QRect& area) {
            QImage image(area.size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            backdrop.paintBackdrop(painter, area);
            return image;
        };
        const QImage whole = paint(backdrop.rect());
        // The first part begins between grid points. The second covers x 1 to 24, so the dots at x
        // 24 are cut by its right edge. The third reaches the bottom right corner of the 101 by 77
        // view.
        for (const QRect part : {QRect(37, 29, 50, 40), QRect(1, 23, 24, 26), QRect(90, 70, 11, 7)}) {
            const QRect pixels(part.topLeft() * scale, part.size() * scale);
            EXPECT_EQ(paint(part), whole.copy(pixels)) << "part " << part.x() << "," << part.y() << " at " << scale;
        }
        // The point 12, 12 lies midway between grid points 24 apart, clear of their dots.
        const QRgb background = whole.pixel(12 * scale, 12 * scale);
        for (const int x : {24, 48, 72, 96}) {
            for (const int y : {24, 48, 72}) {
                // The pixel up and to the left of a grid point touches it, so a dot centred there
                // covers it at either scale: for x 24 that is pixel 23 at scale 1 and 47 at scale
                // 2. Twelve points back from the dot is background again.
                EXPECT_NE(whole.pixel(x * scale - 1, y * scale - 1), background) << x << "," << y << " at " << scale;
                EXPECT_EQ(whole.pixel(x * scale - 12 * scale, y * scale - 12 * scale), background);
            }
        }
    }
}

}  // namespace
}  // namespace pelmox
