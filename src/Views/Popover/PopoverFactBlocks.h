#pragma once

class QWidget;

namespace pelmox {

class PopoverSectionContext;

// The popover's fact blocks, each following the popover's refresh: the hero (head of the
// list), the details block under the inline power flow, and the content of the "Battery"
// section. Each call makes a fresh widget.
QWidget* makeHeroBlock(PopoverSectionContext& context);
QWidget* makeDetailsBlock(PopoverSectionContext& context);
QWidget* makeBatteryDetailsContent(PopoverSectionContext& context);

}  // namespace pelmox
