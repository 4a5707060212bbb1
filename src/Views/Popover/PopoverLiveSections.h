#pragma once

class QWidget;

namespace pelmox {

class PopoverSectionContext;

// The popover's live pictures, each following the popover's refresh: the inline power-flow
// diagram under the power dial (hidden until there is a reading; it moves only while the view model
// says the interface is active) and the "Connected Devices" section's device list ("No devices
// connected" while the Mac reports none).
QWidget* makePowerFlowBlock(PopoverSectionContext& context);
QWidget* makeConnectedDevicesSection(PopoverSectionContext& context);

}  // namespace pelmox
