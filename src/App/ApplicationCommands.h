#pragma once

#include <memory>

class QAction;
class QWidget;

namespace pelmox {

class NotificationCenter;

// The application's own commands: "Settings…" (Ctrl+,) posts "PelmoxOpenSettings" without a
// payload; "Send Diagnostic Report…" posts it with {"scrollTo": "diagnostics"}. Their shortcuts
// work in every window they were added to (application-wide while such a window is shown).
// Main thread only; `notifications` must outlive the commands.
class ApplicationCommands {
  public:
    explicit ApplicationCommands(NotificationCenter& notifications);
    ~ApplicationCommands();
    ApplicationCommands(const ApplicationCommands&) = delete;
    ApplicationCommands& operator=(const ApplicationCommands&) = delete;

    QAction& settings() { return *settings_; }
    QAction& diagnosticReport() { return *diagnosticReport_; }

    // Makes both commands, and their shortcuts, reachable from `window`.
    void addTo(QWidget& window);

  private:
    std::unique_ptr<QAction> settings_;
    std::unique_ptr<QAction> diagnosticReport_;
};

}  // namespace pelmox
