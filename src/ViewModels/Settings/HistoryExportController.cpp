/*
 * The setters gather the range, series and format on the main thread; startExport() freezes them
 * into a Job, and the static write() works from that alone, so later edits don't affect a running
 * export. The outcome is posted back to finish() with its run number. Since cancelExport() frees
 * the controls before the writer has ended, two writers can overlap; currentRun_,
 * currentRunCancelled_ and stopRun_ then describe the newer one.
 */
#include "ViewModels/Settings/HistoryExportController.h"

#include <cstdio>

#include "Models/LocalCalendar.h"
#include "Platform/Desktop/FileChooser.h"
#include "Services/History/HistoryExporter.h"
#include "Services/History/PelmoxDatabase.h"

namespace pelmox {
namespace {



// Built on first use, which may be on the writing thread; the language makes the initialisation of
// a local static thread-safe.
const Logger& exportLog() {
    static const Logger log{"com.pelmox.app", "HistoryExport"};
    return log;
}

}  // namespace

// status_ reads env_ rather than the moved-from parameter, which works because env_ is declared
// first.
HistoryExportController::HistoryExportController(Environment environment)
    : env_(std::move(environment)),
      status_(env_.clock, env_.mainQueue, statusLifetime, TransientMessage::Expiry::byText) {
    to_ = env_.clock->now();
    from_ = to_ - initialRange;
    for (const ExportSeries series : allCases<ExportSeries>()) selected_.insert(series);
    observers_.push_back(status_.changed.connect([this] { changed.emit(); }));
}

// Neither date setter compares the two ends; a reversed range is kept and refused only by
// startExport().
void HistoryExportController::setFromDate(WallTime date) {
    from_ = date;
    changed.emit();
}

void HistoryExportController::setToDate(WallTime date) {
    to_ = date;
    changed.emit();
}

void HistoryExportController::applyPreset(double days) {
    to_ = env_.clock->now();
    // Goes through floating-point seconds, so fractions of a day work: 7 gives 604800 seconds, 0.5
    // gives 43200.
    from_ = env_.clock->now() - std::chrono::duration_cast<Duration>(std::chrono::duration<double>(days * 24 * 3600));
    changed.emit();
}

void HistoryExportController::applyAll() {
    // The epoch is a UTC instant while file names use local time, so in a zone five hours behind
    // UTC the name starts at 19691231-1900.
    from_ = WallTime{};
    to_ = env_.clock->now();
    changed.emit();
}

void HistoryExportController::setSelected(ExportSeries series, bool on) {
    if (on) {
        selected_.insert(series);
    } else {
        selected_.erase(series);
    }
    changed.emit();
}

void HistoryExportController::setFormat(HistoryExportFormat format) {
    format_ = format;
    changed.emit();
}

std::string HistoryExportController::exportButtonTitle() const { return "Export " + std::string(rawValue(format_)); }

std::string HistoryExportController::stamp(WallTime date) {
    const LocalDateTime local = LocalCalendar::fields(date);
    char text[32];
    // Seconds are dropped, so ranges that differ only within the same minutes get equal file
    // names.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d", local.year, local.month, local.day, local.hour,
                  local.minute);
    return text;
}

std::string HistoryExportController::csvFileName(ExportSeries series, WallTime from, WallTime to) {
    return "pelmox-" + std::string(fileSlug(series)) + "-" + stamp(from) + "-" + stamp(to) + ".csv";
}

std::string HistoryExportController::jsonFileName(WallTime from, WallTime to) {
    return "pelmox-export-" + stamp(from) + "-" + stamp(to) + ".json";
}

// The path's meaning follows the format: a file for JSON, a folder for CSV, to which write() adds
// the names. No chooser and a cancelled panel both give an empty result.
std::optional<std::filesystem::path> HistoryExportController::askDestination() const {
    if (!env_.files) return std::nullopt;
    if (format_ == HistoryExportFormat::json) {
        return env_.files->chooseSaveFile({jsonFileName(from_, to_), {"json"}});
    }
    return env_.files->chooseFolder({folderPrompt, folderMessage});
}

// Everything that can refuse the export is checked before the panel opens, so nobody picks a
// destination in vain. A cancelled panel ends without a message.
void HistoryExportController::startExport() {
    const auto database = env_.database ? env_.database() : nullptr;
    if (!database) return flash("Database not ready yet");
    Job job;
    for (const ExportSeries series : allCases<ExportSeries>()) {
        if (selected_.contains(series)) job.series.push_back(series);
    }
    if (job.series.empty()) return flash("Select at least one series");
    // Equal ends pass.
    if (from_ > to_) return flash("\"From\" must be before \"To\"");
    const auto destination = askDestination();
    if (!destination) return;
    // The job holds the database weakly, so a waiting export does not by itself keep it open.
    job.database = database;
    job.from = from_;
    job.to = to_;
    job.format = format_;
    job.destination = *destination;

    const std::uint64_t run = ++currentRun_;
    currentRunCancelled_ = false;
    // A stop request cannot be withdrawn, so each run needs a fresh source; an older run keeps its
    // own token and stays stopped.
    stopRun_ = std::stop_source();
    exporting_ = true;
    changed.emit();
    auto work = [job = std::move(job), stop = stopRun_.get_token(), afterSeries = env_.afterSeries,
                 queue = env_.mainQueue, weak = std::weak_ptr(self_), run] {
        const Outcome outcome = write(job, stop, afterSeries);
        queue->post([weak, run, outcome] {
            if (const auto self = weak.lock()) (**self).finish(run, outcome);
        });
    };
    if (env_.background) {
        env_.background->run(std::move(work));
    } else {
        work();
    }
}

void HistoryExportController::cancelExport() {
    if (!exporting_) return;
    stopRun_.request_stop();
    // Remembered apart from the stop token, because the writer may already be past its last check
    // and still report saved.
    currentRunCancelled_ = true;
    exporting_ = false;
    changed.emit();
}

// Only the latest run speaks: an older one ends silently.
void HistoryExportController::finish(std::uint64_t run, Outcome outcome) {
    // If run 1 is cancelled and run 2 started, finish(1) returns here and leaves exporting_ set
    // for run 2.
    if (run != currentRun_) return;
    if (currentRunCancelled_) outcome = Outcome::cancelled;
    // Cleared before flash(), so a listener woken by the status change already sees the export as
    // ended.
    exporting_ = false;
    switch (outcome) {
    case Outcome::saved: flash("Saved"); break;
    case Outcome::failed: flash("Failed"); break;
    case Outcome::cancelled: flash("Cancelled"); break;
    }
    changed.emit();
}

HistoryExportController::Outcome HistoryExportController::write(const Job& job, std::stop_token cancel,
                                                                const std::function<void(ExportSeries)>& afterSeries) {
    const HistoryExporter exporter(job.database);
    try {
        if (job.format == HistoryExportFormat::json) {
            // The strict writer: a document that cannot be read fails, and the file stays as it was.
            exporter.exportJSON(job.series, job.from, job.to, job.destination);
            return Outcome::saved;
        }
        for (const ExportSeries series : job.series) {
            // A stop requested during the last series finds no further check here, so unless
            // exportCSV() throws, the result is saved.
            if (cancel.stop_requested()) return Outcome::cancelled;
            exporter.exportCSV(series, job.from, job.to, job.destination / csvFileName(series, job.from, job.to),
                               cancel);
            if (afterSeries) afterSeries(series);
        }
        return Outcome::saved;
    } catch (const ExportCancelled&) {
        return Outcome::cancelled;
    } catch (const std::exception& error) {
        // Turning the exception into an outcome lets the caller still post finish(); otherwise
        // exporting_ would stay set.
        exportLog().error("history export failed: {}", error.what());
        return Outcome::failed;
    }
}

}  // namespace pelmox
