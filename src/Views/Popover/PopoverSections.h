#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Models/Settings/SettingsEnums.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/PowerViewModel/DisplayState.h"
#include "Views/Popover/PopoverEnvironment.h"
#include "Views/Popover/PopoverState.h"

class QWidget;

namespace pelmox {

// What every widget of the popover's content is made from: the environment (view model,
// settings, services), the popover's own state, and the popover's refresh. Lives as long as the
// content view. Main thread only.
class PopoverSectionContext {
  public:
    PopoverSectionContext(const PopoverEnvironment& environment, PopoverState& state,
                          std::function<void()> requestRefresh);

    const PopoverEnvironment& environment;
    PopoverState& state;

    // The view model's display state now (the popover's `ds`).
    DisplayState displayState() const;

    // Calls `update` now and after every refresh of the popover while `owner` lives. The popover
    // refreshes once per turn of the event loop after any change of the view model's display
    // state, reading, energy caches, the settings, or the popover's own state.
    void follow(QWidget& owner, std::function<void()> update);

    // The device tree of the display state's devices on this Mac's detected model (never a
    // simulated one), rebuilt only when PopoverTopology::key changes.
    const DeviceTopology& popoverTopology();

    // Asks for a refresh (after changing `state`); coalesced.
    void requestRefresh() const { requestRefresh_(); }

    // Emitted by the content view after each refresh; follow() is the usual way in.
    Signal<> refreshed;

  private:
    std::function<void()> requestRefresh_;
};

// The widgets of one collapsible section. An empty `content` means the section is not built
// yet: it is left out of the popover and takes no row shading.
struct SectionWidgets {
    // Called on every unfolding (the section drops its content while folded).
    std::function<QWidget*()> content;
    // Made once with the section's header, shown right after its title; may be empty.
    std::function<QWidget*()> accessory;
};

// THE place that makes each section's widgets; add a section here (see PopoverSections.cpp).
SectionWidgets makeSectionWidgets(PopoverSection section, PopoverSectionContext& context);

// The unframed blocks at the top of the list, always present.
enum class PopoverHeadBlock { powerDial, powerFlowInline, details };

// The block's widget, or null when there is none to show. The details block's rows go in a
// vertical stack, spacing 2; the content view pads it (16 at the sides, 6 above, 14 below).
QWidget* makeHeadBlock(PopoverHeadBlock block, PopoverSectionContext& context);

// The settings face of the popover: the services' settings panel opened at `scrollTarget` (a
// settings section identifier; none: at its top), or an empty face without one. `close` is its
// back control.
QWidget* makeSettingsPanel(PopoverSectionContext& context,
                           const std::optional<std::string>& scrollTarget,
                           std::function<void()> close);

}  // namespace pelmox
