/*
 * Builds the power-flow diagram and the connected-devices section, and refreshes both through
 * `context.follow`. Each closure first decides from the current data what is visible and passes on
 * new content only when there is some to show. `context` is captured by reference, so it must
 * outlive the closures.
 */
#include "Views/Popover/PopoverLiveSections.h"

#include <QVBoxLayout>
#include <QWidget>

#include "ViewModels/Popover/PopoverPowerFlow.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Charts/Live/PowerFlowView.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Popover/PopoverSections.h"
#include "Views/Shared/DeviceTopologyView.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

QWidget* makePowerFlowBlock(PopoverSectionContext& context) {
    const PopoverEnvironment& environment = context.environment;
    // The services may carry no clock; the view then gets the system clock.
    auto* view = new PowerFlowView(environment.settings,
                                   environment.services.clock ? environment.services.clock : Clock::system());
    infoTip(*view, qtext(PopoverPowerFlow::tip));
    context.follow(*view, [view, &context] {
        PowerViewModel& viewModel = context.environment.viewModel;
        const auto inputs = PopoverPowerFlow::inputs(viewModel.currentState.get(), context.displayState());
        // Without inputs the view is hidden and keeps those it had.
        view->setVisible(inputs.has_value());
        if (inputs) view->setInputs(*inputs);
        // Set while hidden too, so the view has the right activity state when it is shown again.
        view->setActive(viewModel.uiActive.get());
    });
    return view;
}

QWidget* makeConnectedDevicesSection(PopoverSectionContext& context) {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("ConnectedDevices"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The device list pads itself; the line without devices takes the section's 16 points.
    auto* none = new TokenLabel(SystemColors::primary(), section);
    none->setObjectName(QStringLiteral("NoDevicesConnected"));
    none->setText(QStringLiteral("No devices connected"));
    none->setOpacity(0.5);
    none->setAlignment(Qt::AlignCenter);
    none->setContentsMargins(16, 0, 16, 0);
    setScaledFont(*none, {12});
    layout->addWidget(none);
    auto* devices = new DeviceTopologyView(section);
    layout->addWidget(devices);
    context.follow(*section, [none, devices, &context] {
        const DisplayState display = context.displayState();
        // Both lists must be empty for the text line to show; a single wireless device is enough
        // for the device view.
        const bool empty = display.usbDevices.empty() && display.wirelessDevices.empty();
        none->setVisible(empty);
        devices->setVisible(!empty);
        // The topology is asked for only when there is a device to draw.
        if (!empty) devices->setTopology(context.popoverTopology());
    });
    return section;
}

}  // namespace pelmox
