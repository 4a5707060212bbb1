#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Services/Lifecycle/DiagnosticLogExporter.h"
#include "ViewModels/Shared/TransientMessage.h"

namespace pelmox {

struct SettingsPanelServices;

// The diagnostics row of the Advanced section: the counts of recent problems, an optional
// description, and the report of the last 24 hours copied, saved to a file or handed to a
// support e-mail. The report waits for the log tool (up to 15 s), so it is always built on the
// background executor; results come back on the main queue.
//
// Made with the panel; main thread only.
class DiagnosticsReportController {
public:
    static constexpr int hours = 24;
    static constexpr Duration statusLifetime = std::chrono::seconds(4);

    DiagnosticsReportController(std::shared_ptr<const SettingsPanelServices> services,
                                std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<Clock> clock);
    DiagnosticsReportController(const DiagnosticsReportController&) = delete;
    DiagnosticsReportController& operator=(const DiagnosticsReportController&) = delete;

    Signal<> changed;

    // The row came on screen: loads the counts once.
    void appear();
    std::string statsLabel() const { return statsLabel(stats_); }
    static std::string statsLabel(const std::optional<DiagnosticStats>& stats);

    const std::string& userDescription() const { return description_; }
    void setUserDescription(std::string text) { description_ = std::move(text); }
    // The description without white space at either end; none when nothing is left.
    std::optional<std::string> trimmedDescription() const;

    bool isCopying() const { return copying_; }
    bool isSaving() const { return saving_; }
    bool isEmailing() const { return emailing_; }
    const std::optional<std::string>& status() const { return status_.text(); }

    void copy();
    void saveToFile();
    void emailSupport();

    // "pelmox-diagnostics-2026-12-15T16-47-11Z.txt": the time in UTC, ":" made "-".
    static std::string suggestedFileName(WallTime now);

private:
    void inBackground(std::function<void()> work) const;
    // Hands a background result to the main queue, where it runs while this controller lives.
    struct Back {
        std::shared_ptr<MainQueue> queue;
        std::weak_ptr<DiagnosticsReportController*> self;
        template <typename Step>
        void operator()(Step step) const;
    };
    Back back() const;
    void showStatus(std::string message) { status_.show(std::move(message)); }

    std::shared_ptr<const SettingsPanelServices> services_;
    std::shared_ptr<MainQueue> mainQueue_;
    std::shared_ptr<Clock> clock_;
    std::optional<DiagnosticStats> stats_;
    bool loadingStats_ = false;
    std::string description_;
    bool copying_ = false;
    bool saving_ = false;
    bool emailing_ = false;
    TransientMessage status_;
    Subscription statusObserver_;
    std::shared_ptr<DiagnosticsReportController*> self_ = std::make_shared<DiagnosticsReportController*>(this);
};

}  // namespace pelmox
