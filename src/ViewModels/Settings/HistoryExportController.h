#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Models/RawValueEnum.h"
#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Services/History/HistoryExportSeries.h"
#include "ViewModels/Shared/TransientMessage.h"

namespace pelmox {

class FileChooser;
class PelmoxDatabase;

enum class HistoryExportFormat { csv, json };

template <>
struct RawValues<HistoryExportFormat> {
    static constexpr std::array<std::pair<HistoryExportFormat, std::string_view>, 2> table{{
        {HistoryExportFormat::csv, "CSV"},
        {HistoryExportFormat::json, "JSON"},
    }};
};

// The Data & History export: a date range, the series and the format the person picks, and one
// export at a time written in the background into a file or folder chosen in a panel, with a
// short status text ("Saved", "Failed", "Cancelled"). Nothing is persisted: each panel starts
// at the last seven days, every series and CSV.
//
// Every run has its own number; only the latest run clears the exporting state or shows its
// outcome, so a cancelled run that ends after a newer one started stays silent. Cancelling stops
// a CSV export before its next series (the files written stay) and reports "Cancelled".
//
// Main thread only; the writing runs on the background executor.
class HistoryExportController {
public:
    struct Environment {
        std::function<std::shared_ptr<PelmoxDatabase>()> database;  // empty or null: not open yet
        std::shared_ptr<FileChooser> files;                          // empty: every panel cancels
        std::shared_ptr<BackgroundExecutor> background;              // empty: on the calling thread
        std::shared_ptr<MainQueue> mainQueue;                        // required
        std::shared_ptr<Clock> clock;                                // required
        // Tests: runs on the writing thread after each CSV file was written.
        std::function<void(ExportSeries)> afterSeries;
    };

    enum class Outcome { saved, failed, cancelled };

    static constexpr Duration statusLifetime = std::chrono::seconds(2);
    static constexpr auto initialRange = std::chrono::seconds(604800);
    static constexpr const char* introText =
        "Export historical data over a custom range. Pelmox keeps your full history, so you can export as far "
        "back as you've been running.";
    static constexpr const char* folderPrompt = "Export Here";
    static constexpr const char* folderMessage = "Choose a folder \u2014 one CSV file is written per selected series.";

    explicit HistoryExportController(Environment environment);
    HistoryExportController(const HistoryExportController&) = delete;
    HistoryExportController& operator=(const HistoryExportController&) = delete;

    // The range, the choices, the exporting state or the status changed.
    Signal<> changed;

    WallTime fromDate() const { return from_; }
    WallTime toDate() const { return to_; }
    void setFromDate(WallTime date);
    void setToDate(WallTime date);
    // "24h", "7d", "30d": to now, from that many days earlier.
    void applyPreset(double days);
    // "All": from 1 January 1970 to now.
    void applyAll();

    bool isSelected(ExportSeries series) const { return selected_.contains(series); }
    void setSelected(ExportSeries series, bool on);
    HistoryExportFormat format() const { return format_; }
    void setFormat(HistoryExportFormat format);

    bool isExporting() const { return exporting_; }
    bool canExport() const { return !exporting_ && !selected_.empty(); }
    std::string exportButtonTitle() const;
    const std::optional<std::string>& status() const { return status_.text(); }

    // The Export button: checks, asks for the destination, then starts the run.
    void startExport();
    // The Cancel button: the controls come back at once; the run reports "Cancelled" when it ends.
    void cancelExport();

    // "yyyyMMdd-HHmm" in local time, Gregorian, whatever the process locale.
    static std::string stamp(WallTime date);
    static std::string csvFileName(ExportSeries series, WallTime from, WallTime to);
    static std::string jsonFileName(WallTime from, WallTime to);

    // Writes the export on the calling thread; `cancel` is checked before each CSV series.
    struct Job {
        std::weak_ptr<PelmoxDatabase> database;
        std::vector<ExportSeries> series;
        WallTime from;
        WallTime to;
        HistoryExportFormat format = HistoryExportFormat::csv;
        std::filesystem::path destination;  // the JSON file or the CSV folder
    };
    static Outcome write(const Job& job, std::stop_token cancel,
                         const std::function<void(ExportSeries)>& afterSeries = {});

private:
    void flash(std::string message) { status_.show(std::move(message)); }
    std::optional<std::filesystem::path> askDestination() const;
    void finish(std::uint64_t run, Outcome outcome);

    Environment env_;
    WallTime from_;
    WallTime to_;
    std::set<ExportSeries> selected_;
    HistoryExportFormat format_ = HistoryExportFormat::csv;
    bool exporting_ = false;
    std::uint64_t currentRun_ = 0;
    bool currentRunCancelled_ = false;
    std::stop_source stopRun_;
    TransientMessage status_;
    std::vector<Subscription> observers_;
    std::shared_ptr<HistoryExportController*> self_ = std::make_shared<HistoryExportController*>(this);
};

}  // namespace pelmox
