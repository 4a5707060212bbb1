#pragma once

namespace pelmox {

// Names of the in-process notifications (NotificationCenter) that stand in for the system's
// workspace and application notifications. Posted by the application shell; no payload.
namespace WorkspaceNotification {
inline constexpr const char* willSleep = "NSWorkspaceWillSleepNotification";
inline constexpr const char* didWake = "NSWorkspaceDidWakeNotification";
}  // namespace WorkspaceNotification

namespace ApplicationNotification {
inline constexpr const char* didBecomeActive = "NSApplicationDidBecomeActiveNotification";
inline constexpr const char* willResignActive = "NSApplicationWillResignActiveNotification";
}  // namespace ApplicationNotification

}  // namespace pelmox
