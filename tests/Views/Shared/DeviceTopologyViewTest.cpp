/*
 * Feeds device topologies to a DeviceTopologyView and checks the rows it builds from them.
 * hubChain() supplies a fixed tree, the fixture shows a view without putting it on screen, and
 * in() looks up a row's parts by object name. Rows come out depth first with wireless devices
 * last, so index 0 is the outer hub, 1 the inner hub, 2 the device with markup in its name and 3
 * the mouse. The tests index by that order, so a change to hubChain() shifts their expectations.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>

#include "Support/QtTestApplication.h"
#include "Views/Shared/DeviceTopologyView.h"
#include "Views/Shared/StatusBadge.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

DeviceNode device(std::string id, std::string name, USBDevice::DeviceType type, USBDevice::USBSpeed speed) {
    DeviceNode node;
    node.id = std::move(id);
    node.name = std::move(name);
    node.deviceType = type;
    node.speed = speed;
    return node;
}

DeviceTopology hubChain() {
    DeviceNode inner = device("inner", "USB2.0 Hub", USBDevice::DeviceType::hub, USBDevice::USBSpeed::high);
    inner.children.push_back(device("kb", "<b>x</b>", USBDevice::DeviceType::hid, USBDevice::USBSpeed::full));
    DeviceNode outer = device("outer", "USB3.1 Hub", USBDevice::DeviceType::hub, USBDevice::USBSpeed::superSpeedPlus);
    // Copies inner, so its child has to be in place before this line.
    outer.children.push_back(inner);
    DeviceNode mouse = device("m", "Magic Mouse", USBDevice::DeviceType::hid, USBDevice::USBSpeed::unknown);
    mouse.isWireless = true;
    mouse.batteryLevel = 64;
    mouse.iconHint = "computermouse";
    DeviceTopology topology;
    topology.ports.push_back({3, "Port 3", {outer}});
    topology.wirelessDevices.push_back(mouse);
    return topology;
}

// Searches all descendants of the row and gives nullptr when none has both that name and type,
// which is how the tests check that a part is absent.
template <typename T = QWidget>
T* in(const QWidget& row, const char* name) {
    return row.findChild<T*>(QString::fromLatin1(name));
}

class DeviceTopologyViewTest : public ::testing::Test {
  protected:
    DeviceTopologyViewTest() {
        view.resize(340, 200);
        // Lets show() mark the view visible, which the isVisible() checks rely on, without a
        // window appearing.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
    }

    // Declared before view because members are built in order and a QWidget needs a QApplication
    // to exist first.
    QApplication& application = test::qtApplication();
    DeviceTopologyView view;
};

TEST_F(DeviceTopologyViewTest, NoDevicesShowsTheEmptyLine) {
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("NoExternalDevices"))->isVisible());
    EXPECT_TRUE(view.rowViews().empty());
}

TEST_F(DeviceTopologyViewTest, RowsIndentUnderTheirHubs) {
    view.setTopology(hubChain());
    const auto& rows = view.rowViews();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("NoExternalDevices"))->isVisible());
    EXPECT_EQ(in(*rows[0], "TreeMark"), nullptr);
    ASSERT_NE(in<TokenLabel>(*rows[2], "TreeMark"), nullptr);
    EXPECT_EQ(in<TokenLabel>(*rows[2], "TreeMark")->text(), "└");
    // Deeper rows start further right, once the layouts have run.
    QApplication::processEvents();  // rows added to a shown list show and lay out from the event loop
    QApplication::processEvents();
    EXPECT_GT(in(*rows[2], "TreeMark")->x(), in(*rows[1], "TreeMark")->x());
    EXPECT_EQ(in<TokenLabel>(*rows[0], "PortLabel")->text(), "Port 3");
    EXPECT_EQ(in(*rows[1], "PortLabel"), nullptr);
    EXPECT_EQ(in<StatusBadge>(*rows[0], "SpeedBadge")->text(), "USB 3.1");
    // The mouse's speed is unknown, so the badge text comes from its being wireless.
    EXPECT_EQ(in<StatusBadge>(*rows[3], "SpeedBadge")->text(), "Bluetooth");
    EXPECT_EQ(in<SymbolView>(*rows[3], "DeviceSymbol")->symbolName(), "computermouse");
    EXPECT_EQ(in<TokenLabel>(*rows[3], "BatteryChipText")->text(), "64%");
    // A charge of 64 takes the 50 percent symbol, while the text beside it keeps the exact figure.
    EXPECT_EQ(in<SymbolView>(*rows[3], "BatteryChipSymbol")->symbolName(), "battery.50percent");
    // Only the outermost device carries the port label, so a nested one is announced with its port
    // unknown.
    EXPECT_EQ(rows[1]->accessibleName(), "USB2.0 Hub, port unknown, USB 2.0");
    EXPECT_EQ(rows[3]->accessibleName(), "Magic Mouse, wireless, Bluetooth, battery 64%");
}

TEST_F(DeviceTopologyViewTest, ADeviceNameIsShownLiterallyNeverAsRichText) {
    view.setTopology(hubChain());
    auto* name = in<TokenLabel>(*view.rowViews()[2], "DeviceName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "<b>x</b>");
    // Under Qt's automatic format this name would pass for markup and show as a bold x.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    // Every one of the eight characters takes its room on screen.
    EXPECT_GE(name->sizeHint().width(), QFontMetricsF(name->font()).horizontalAdvance(QStringLiteral("<b>x</b>")) - 1);
    EXPECT_EQ(view.rowViews()[2]->accessibleName(), "<b>x</b>, port unknown, USB 1.1");
}

TEST_F(DeviceTopologyViewTest, TheSameRowsKeepTheirWidgets) {
    view.setTopology(hubChain());
    // Has to be a copy: a reference could follow the view's own list and make the comparison below
    // pass whatever happened.
    const auto before = view.rowViews();
    view.setTopology(hubChain());
    EXPECT_EQ(view.rowViews(), before);
    view.setTopology({});
    EXPECT_TRUE(view.rowViews().empty());
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("NoExternalDevices"))->isVisible());
}

}  // namespace
}  // namespace pelmox
