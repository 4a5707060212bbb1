#pragma once

#include <memory>

#include "ViewModels/BatteryControl/ChargeLimitCardController.h"
#include "ViewModels/BatteryControl/ChargeLimitFeed.h"

namespace pelmox {

class NotificationCenter;
class PowerViewModel;
class LiveSettings;
struct PopoverServices;

// What every charge-limit view reads, from the application's shared services: the popover's
// section and the dashboard's card alike. Only with a charge-gate reader and a main queue
// (none otherwise: the view is then left out).
std::optional<ChargeLimitFeed::Sources> chargeLimitFeedSources(PowerViewModel& viewModel, LiveSettings& settings,
                                                               NotificationCenter& notifications,
                                                               const PopoverServices& services);

// A charge-limit card's controller: the feed plus the conflict report and the workspace. None
// without a charge-gate reader or a main queue.
std::shared_ptr<ChargeLimitCardController> makeChargeLimitCardController(PowerViewModel& viewModel,
                                                                         LiveSettings& settings,
                                                                         NotificationCenter& notifications,
                                                                         const PopoverServices& services);

}  // namespace pelmox
