#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace pelmox {

class DevMode;
class MainQueue;
class NotificationCenter;
class LiveSettings;
struct SettingsPanelServices;

// What a host of the settings panel (the dashboard's sheet, the popover's settings face) hands
// it. The referenced objects outlive the panel.
struct SettingsPanelRequest {
    LiveSettings& settings;
    DevMode* devMode;  // null: developer mode counts as off
    NotificationCenter& notifications;
    std::shared_ptr<const SettingsPanelServices> services;  // null: none
    std::shared_ptr<MainQueue> mainQueue;                    // null: the Qt event loop
    // A settings section to open at; none: the top.
    std::optional<std::string> initialScrollTarget;
    // The panel's back control: sets the host's flag to false (the host then removes the panel).
    std::function<void()> close;
};

// Makes a new settings panel each time a host shows one. The application hands it to the hosts,
// so that no screen builds another screen itself. Main thread only.
using SettingsPanelFactory = std::function<QWidget*(SettingsPanelRequest request, QWidget* parent)>;

}  // namespace pelmox
