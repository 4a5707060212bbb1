/*
 * Each request leaves the main thread as a closure over copies (the exporter, the description, a
 * weak handle) and comes back as a step that Back posts to the main queue. The background part
 * never touches the controller, so it may outlive it. Copy, save and e-mail each hold their own
 * busy flag: a second press of the same kind is dropped, while different kinds may overlap. The
 * flag is cleared in the returning step just before the outcome goes to the shared status text.
 */
#include "ViewModels/Settings/DiagnosticsReportController.h"

#include <ctime>

#include "Models/ByteCountText.h"
#include "Models/CountText.h"
#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Desktop/FileChooser.h"
#include "Platform/Desktop/Pasteboard.h"
#include "ViewModels/Settings/SettingsPanelServices.h"

namespace pelmox {
namespace {

// Matches six ASCII characters only, so the bytes of a multi-byte UTF-8 character are never taken
// for white space, and the process locale plays no part.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// status_ is built from the members clock_ and mainQueue_, because the parameters have been moved
// from by then. This relies on both being declared before status_ in the class.
DiagnosticsReportController::DiagnosticsReportController(std::shared_ptr<const SettingsPanelServices> services,
                                                         std::shared_ptr<MainQueue> mainQueue,
                                                         std::shared_ptr<Clock> clock)
    : services_(std::move(services)),
      mainQueue_(std::move(mainQueue)),
      clock_(std::move(clock)),
      status_(clock_, mainQueue_, statusLifetime, TransientMessage::Expiry::anyDeadline) {
    // The returning steps of copy, save and e-mail emit nothing themselves; listeners hear of them
    // through this forwarding.
    statusObserver_ = status_.changed.connect([this] { changed.emit(); });
}

void DiagnosticsReportController::inBackground(std::function<void()> work) const {
    if (services_->background) {
        services_->background->run(std::move(work));
    } else {
        // Without an executor the work blocks the caller, but its result still goes through the
        // main queue like any other.
        work();
    }
}

DiagnosticsReportController::Back DiagnosticsReportController::back() const { return {mainQueue_, self_}; }

template <typename Step>
void DiagnosticsReportController::Back::operator()(Step step) const {
    // The handle is locked when the step runs, not when it is posted, so a controller destroyed in
    // between is noticed and the step is skipped.
    queue->post([weak = self, step = std::move(step)]() mutable {
        if (const auto alive = weak.lock()) step(**alive);
    });
}

void DiagnosticsReportController::appear() {
    const auto exporter = services_->diagnostics;
    // Once stats_ is filled, later calls return here, so the counts are not refreshed during the
    // controller's life. loadingStats_ covers the time before the first result arrives.
    if (stats_ || loadingStats_ || !exporter) return;
    loadingStats_ = true;
    inBackground([onMain = back(), exporter] {
        const DiagnosticStats stats = exporter->recentStats(hours);
        onMain([stats](DiagnosticsReportController& self) {
            self.stats_ = stats;
            self.loadingStats_ = false;
            self.changed.emit();
        });
    });
}

std::string DiagnosticsReportController::statsLabel(const std::optional<DiagnosticStats>& stats) {
    if (!stats) return "Checking\u2026";
    // The "24h" is fixed text while the counts cover `hours`, so the two have to be changed
    // together.
    if (stats->errorEntries == 0 && stats->crashFiles == 0) return "No issues in last 24h";
    std::string label;
    if (stats->errorEntries >= 1) label = countedNoun(stats->errorEntries, "error");
    if (stats->crashFiles >= 1) {
        // With 2 errors and 1 crash file the dot joins both parts; with 0 errors the label is
        // still empty here and no separator is put in front.
        if (!label.empty()) label += " \u00B7 ";
        label += countedNoun(stats->crashFiles, "crash file");
    }
    return label;
}

// Narrows a half-open range from both ends: " a b " has size 5, ends with first 1 and last 4, and
// gives "a b". For all-blank text first runs up to last, so the second loop does nothing.
std::optional<std::string> DiagnosticsReportController::trimmedDescription() const {
    std::size_t first = 0;
    std::size_t last = description_.size();
    while (first < last && isBlank(description_[first])) ++first;
    while (last > first && isBlank(description_[last - 1])) --last;
    if (first == last) return std::nullopt;
    return description_.substr(first, last - first);
}

std::string DiagnosticsReportController::suggestedFileName(WallTime now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // The name takes 43 characters with a four-digit year, plus the terminating null, so it fits.
    char text[64];
    std::strftime(text, sizeof text, "pelmox-diagnostics-%Y-%m-%dT%H-%M-%SZ.txt", &utc);
    return text;
}

void DiagnosticsReportController::copy() {
    if (copying_) return;
    copying_ = true;
    changed.emit();
    // The description is trimmed and copied now, so text typed while the report is being built
    // does not get into it.
    inBackground([onMain = back(), exporter = services_->diagnostics, description = trimmedDescription()] {
        std::string report = exporter ? exporter->exportTextWithCrashes(hours, description) : std::string();
        onMain([report = std::move(report)](DiagnosticsReportController& self) {
            self.copying_ = false;
            if (const auto& pasteboard = self.services_->pasteboard) {
                pasteboard->clearContents();
                pasteboard->setString(report);
            }
            self.showStatus("Copied " + reportByteText(static_cast<std::int64_t>(report.size())));
        });
    });
}

void DiagnosticsReportController::saveToFile() {
    if (saving_ || !services_->files) return;
    // The panel comes before saving_ is set, so a cancelled choice leaves no state to undo.
    const auto file = services_->files->chooseSaveFile({suggestedFileName(clock_->now()), {"txt"}});
    if (!file) return;
    saving_ = true;
    changed.emit();
    inBackground([onMain = back(), exporter = services_->diagnostics, file = *file, description = trimmedDescription()] {
        const bool written = exporter && exporter->writeToFile(file, hours, description);
        onMain([written, file](DiagnosticsReportController& self) {
            self.saving_ = false;
            // A missing exporter ends here too, since `written` is then false.
            if (!written) return self.showStatus("Save failed");
            self.showStatus("Saved");
            if (self.services_->revealFile) self.services_->revealFile(file);
        });
    });
}

void DiagnosticsReportController::emailSupport() {
    if (emailing_) return;
    emailing_ = true;
    showStatus("Preparing report\u2026");
    // One copy serves both the bundle and the e-mail, so the two agree even if the text is edited
    // in the meantime.
    const auto description = trimmedDescription();
    inBackground([onMain = back(), exporter = services_->diagnostics, description] {
        auto attachment = exporter ? exporter->writeTempSupportBundle(hours, description) : std::nullopt;
        onMain([description, attachment = std::move(attachment)](DiagnosticsReportController& self) {
            self.emailing_ = false;
            const auto& exporter = self.services_->diagnostics;
            // Runs in the main queue step, after the bundle was written in the background. The
            // attachment may be absent, and the e-mail is still attempted without it.
            const SupportEmailOutcome outcome =
                exporter ? exporter->presentSupportEmail(description, attachment) : SupportEmailOutcome::noMailClient;
            switch (outcome) {
            case SupportEmailOutcome::composed: self.showStatus("Opening your email\u2026"); break;
            case SupportEmailOutcome::mailtoFallback:
                self.showStatus("Report on clipboard \u2014 paste into the email");
                break;
            case SupportEmailOutcome::noMailClient: self.showStatus("Couldn't open mail \u2014 use Save\u2026 instead"); break;
            }
        });
    });
}

}  // namespace pelmox
