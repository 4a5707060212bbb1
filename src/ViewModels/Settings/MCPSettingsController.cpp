/*
 * Ties the card's switch, status line and copy mark to one `changed` signal. A flip is written to
 * the user defaults and then posted as a notification, which the card's own observer follows too
 * by reading the default again. The status is not stored: each call builds it from the switch
 * copy, a fresh snapshot and the stored port.
 */
#include "ViewModels/Settings/MCPSettingsController.h"

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Files/UserDefaults.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {

MCPSettingsController::MCPSettingsController(Environment environment)
    : env_(std::move(environment)),
      enabled_(env_.defaults.boolean(MCPServer::enabledKey).value_or(false)),
      copied_(env_.clock, env_.mainQueue, copyFeedback, TransientMessage::Expiry::byText) {
    if (!env_.server) {
        // Looks the active server up on each call instead of holding it, so one that starts or
        // goes away later is noticed.
        env_.server = []() -> std::optional<MCPServer::Snapshot> {
            const MCPServer* server = MCPServer::active();
            if (!server) return std::nullopt;
            return server->snapshot();
        };
    }
    // Both are posted on the main thread: the wizard's or this card's switch, and the server's
    // state changes, which it posts through the main queue.
    switchObserver_ = env_.notifications.addObserver(MCPServer::enabledKey, [this](const Notification&) {
        enabled_ = env_.defaults.boolean(MCPServer::enabledKey).value_or(false);
        changed.emit();
    });
    stateObserver_ = env_.notifications.addObserver(MCPServer::stateChangedNotification,
                                                    [this](const Notification&) { changed.emit(); });
    copiedObserver_ = copied_.changed.connect([this] { changed.emit(); });
}

void MCPSettingsController::setEnabled(bool on) {
    enabled_ = on;
    env_.defaults.set(MCPServer::enabledKey, on);
    changed.emit();
    // Posted after the default is written, because an observer such as the one in the constructor
    // reads the default and gets no value with the notification.
    env_.notifications.post(MCPServer::enabledKey);
}

MCPServerStatus MCPSettingsController::status() const {
    return MCPServerStatus::of(enabled_, env_.server(), MCPServer::currentPort(env_.defaults));
}

std::string MCPSettingsController::endpoint() const { return MCPServer::endpointURLString(env_.defaults); }

void MCPSettingsController::copy(const std::string& text, const std::string& label) {
    if (env_.pasteboard) {
        env_.pasteboard->clearContents();
        env_.pasteboard->setString(text);
    }
    copied_.show(label);
}

void MCPSettingsController::launchWizard() { env_.notifications.post(pelmoxLaunchMCPSetup); }

}  // namespace pelmox
