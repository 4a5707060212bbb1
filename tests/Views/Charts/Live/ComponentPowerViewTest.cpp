/*
 * Puts component and rail readings into a shown ComponentPowerView and reads the outcome back from
 * its widget tree. Sections are looked up by object name and judged by their visibility, rows by
 * the accessible names that join label and value. Tests start from the full set of withReading and
 * either pass it on whole or change one part before calling setInputs. Where widget identity
 * matters, pointers from before and after a second setInputs are compared.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "Support/QtTestApplication.h"
#include "Views/Charts/Live/ComponentPowerView.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// The components add up to 1.2 + 2.0 + 3.0 + 0.5 + 0.8 = 7.5 W, below the 12.0 W system total, so
// 4.5 W remain for the Other row. CPU is the sum of the two clusters, 3.2 W.
ComponentPowerInputs withReading() {
    ComponentPowerInputs inputs;
    inputs.componentPower = ComponentPower{.ecpuWatts = 1.2, .pcpuWatts = 2.0, .gpuWatts = 3.0, .aneWatts = 0.5,
                                           .dramWatts = 0.8};
    inputs.averageWatts = 11.5;
    inputs.sessionEnergy_Wh = 3.2;
    inputs.lifetimeEnergy_Wh = 1520;
    SystemPowerRails rails;
    rails.systemTotalWatts = 12.0;
    rails.batteryWatts = 18.2;
    rails.dcInWatts = 31.0;
    inputs.systemPowerRails = rails;
    inputs.batteryIsCharging = true;
    return inputs;
}

std::vector<QString> rowNames(const QWidget& group) {
    std::vector<QString> names;
    // Direct children come in the order they were added, so the expected lists check the rows'
    // order as well as their texts.
    for (const auto* row : group.findChildren<QWidget*>(QStringLiteral("BreakdownRow"), Qt::FindDirectChildrenOnly)) {
        names.push_back(row->accessibleName());
    }
    return names;
}

class ComponentPowerViewTest : public ::testing::Test {
  protected:
    ComponentPowerViewTest() {
        view.resize(320, 400);
        // isVisible is true just for a widget that has really been shown, so the view is shown,
        // but without a window appearing on the screen.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
    }

    // The name must exist in the tree, hidden or not, because the result is dereferenced at once.
    QWidget& child(const char* name) { return *view.findChild<QWidget*>(QString::fromLatin1(name)); }

    // Declared before the view, since members are built in this order and a widget needs a
    // QApplication first.
    QApplication& application = test::qtApplication();
    ComponentPowerView view;
};

TEST_F(ComponentPowerViewTest, WaitsForTheFirstReading) {
    EXPECT_TRUE(child("ComponentPowerWaiting").isVisible());
    EXPECT_FALSE(child("ComponentRows").isVisible());
    view.setInputs(withReading());
    EXPECT_FALSE(child("ComponentPowerWaiting").isVisible());
    EXPECT_TRUE(child("ComponentRows").isVisible());
}

TEST_F(ComponentPowerViewTest, RowsAreSpokenAsLabelAndValueAndCarryTheirTips) {
    view.setInputs(withReading());
    EXPECT_EQ(rowNames(child("ComponentRows")),
              (std::vector<QString>{"CPU, 3.20W", "GPU, 3.00W", "Neural Engine, 0.50W", "RAM, 0.80W", "Other, 4.50W"}));
    EXPECT_EQ(rowNames(child("SummaryRows")),
              (std::vector<QString>{"System Total, 12.00W", "Average, 11.50W", "Session, 3.20 Wh", "Lifetime, 1.52 kWh"}));
    EXPECT_EQ(rowNames(child("FlowRows")), (std::vector<QString>{"DC In, 31.00W", "Battery (charging), 18.20W"}));
    for (auto* row : view.findChildren<QWidget*>(QStringLiteral("BreakdownRow"))) {
        EXPECT_NE(TipAttachment::of(*row), nullptr) << row->accessibleName().toStdString();
    }
    EXPECT_NE(TipAttachment::of(child("BreakdownBar")), nullptr);
}

TEST_F(ComponentPowerViewTest, RowsAreReusedWhileTheirLabelsStay) {
    view.setInputs(withReading());
    const auto before = child("ComponentRows").findChildren<QWidget*>(QStringLiteral("BreakdownRow"));
    auto inputs = withReading();
    inputs.componentPower->gpuWatts = 4.0;
    view.setInputs(inputs);
    // The lists hold pointers, so equality means the very same widgets in the same order.
    EXPECT_EQ(child("ComponentRows").findChildren<QWidget*>(QStringLiteral("BreakdownRow")), before);
    EXPECT_EQ(rowNames(child("ComponentRows"))[1], "GPU, 4.00W");
    // Without CPU and memory readings the rows change, and so do the widgets.
    inputs.componentPower->cpuAndMemoryAvailable = false;
    view.setInputs(inputs);
    // A widget given to deleteLater stays a child until this event is delivered; without it the
    // search below could still find replaced rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rowNames(child("ComponentRows")), (std::vector<QString>{"GPU, 4.00W", "Neural Engine, 0.50W"}));
}

TEST_F(ComponentPowerViewTest, NoFlowSectionWithoutItsRails) {
    auto inputs = withReading();
    SystemPowerRails totalOnly;
    totalOnly.systemTotalWatts = 12.0;
    inputs.systemPowerRails = totalOnly;
    view.setInputs(inputs);
    EXPECT_FALSE(child("FlowRows").isVisible());
}

}  // namespace
}  // namespace pelmox
