// The diagnostic report's ways out: a file, a private temporary file, the support e-mail and
// the pasteboard.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Models/TextTrimming.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UntrustedFile.h"
#include "Platform/Values/UTF8.h"
#include "Platform/Values/UrlText.h"
#include "Services/History/HistoryExportFormat.h"
#include "Services/Lifecycle/DiagnosticLogExporter.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

// Upper bound passed when the attachment is read back for the pasteboard: 64 shifted left by 20
// bits is 67,108,864 bytes, or 64 MiB.
constexpr std::size_t maxAttachmentBytes = 64u << 20;
constexpr int maxNameAttempts = 100;

// Writes all of `text` to `fd`; false on the first failed write.
bool writeAll(int fd, std::string_view text) {
    // One write may take only part of the text, so the accepted bytes are cut off the front and
    // the rest is offered again: with 10 bytes left and 4 taken, the next call offers 6. An
    // interrupted call is repeated unchanged. Empty text succeeds without any write.
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Creates a new file for the report: the name itself, else the name with "-2", "-3", … before
// its extension. Never opens an existing file or follows a link.
int createNewFile(const fs::path& folder, const std::string& stem, fs::path& created) {
    // For the stem "a" the names tried are "a.txt", "a-2.txt" and so on up to "a-100.txt". With
    // O_CREAT and O_EXCL the existence check and the creation are one step, so two callers can
    // never get the same file.
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        const std::string name = stem + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".txt";
        const fs::path candidate = folder / name;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            created = candidate;
            return fd;
        }
        // Only a taken name is worth another attempt; an error such as a missing folder or a full
        // disk would meet the next name too.
        if (errno != EEXIST) return -1;
    }
    // The caller builds its log text from errno, so the reason is set explicitly once all the
    // names are used up.
    errno = EEXIST;
    return -1;
}

}  // namespace

bool DiagnosticLogExporter::writeToFile(const fs::path& file, int hours,
                                        const std::optional<std::string>& userDescription) const {
    const std::string text = exportTextWithCrashes(hours, userDescription);
    // The returned optional holds a failure, so an empty one means the file was written.
    if (const auto failure = writeFileAtomically(file, text, 0600)) {
        log_.error("diagnostics write failed at {}: {}", file, *failure);
        return false;
    }
    log_.notice("diagnostics written to {} ({} bytes)", file, text.size());
    return true;
}

std::optional<fs::path> DiagnosticLogExporter::writeTempSupportBundle(
    int hours, const std::optional<std::string>& userDescription) const {
    const std::string text = exportTextWithCrashes(hours, userDescription);
    std::string stamp = HistoryExportFormat::isoText(
        std::chrono::duration<double>(env_.clock->now().time_since_epoch()).count());
    // The time becomes part of a file name, so its colons are replaced: "12:30:05" turns into
    // "12-30-05".
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    // The folder has to exist before the file can be created in it, and a failure here ends the
    // operation before any file is made.
    if (const auto failure = ensurePrivateDirectory(env_.supportFolder)) {
        log_.error("temp support bundle write failed: {}", *failure);
        return std::nullopt;
    }
    fs::path file;
    const int fd = createNewFile(env_.supportFolder, "pelmox-diagnostics-" + stamp, file);
    if (fd < 0) {
        log_.error("temp support bundle write failed: {}", std::strerror(errno));
        return std::nullopt;
    }
    // The report counts as written only once fsync has succeeded too; fsync is not tried after a
    // failed write.
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno. The value means something only when the write
    // or the fsync failed.
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        log_.error("temp support bundle write failed: {}", std::strerror(writeError));
        return std::nullopt;
    }
    log_.notice("temp support bundle written ({} bytes)", text.size());
    return file;
}

std::string DiagnosticLogExporter::supportEmailBody(const std::optional<std::string>& userDescription) const {
    std::string body;
    // A missing description and one made only of whitespace both end up empty, so the body then
    // starts directly with the separator line.
    const std::string description = trimmedWhitespaceAndNewlines(userDescription.value_or(""));
    if (!description.empty()) {
        body += description;
        body += "\n\n";
    }
    body += "\u2014\u2014\n";
    body += "Pelmox " + appVersionString() + " \u00B7 " + env_.system.shortVersion() + " \u00B7 " + env_.system.machine +
            "\n";
    body += "Diagnostic logs and any recent crash reports are attached.";
    return body;
}

SupportEmailOutcome DiagnosticLogExporter::presentSupportEmail(const std::optional<std::string>& userDescription,
                                                               const std::optional<fs::path>& attachment) const {
    MailDraft draft;
    draft.recipients = {env_.supportAddress};
    draft.subject = "Pelmox diagnostic report \u2014 v" + appVersionString();
    draft.body = supportEmailBody(userDescription);
    if (attachment) draft.attachments.push_back(*attachment);
    // The steps run in order and the first false one leads to the mailto path: no service, a draft
    // the service cannot take, or a compose call that fails.
    if (env_.mail && env_.mail->canCompose(draft) && env_.mail->compose(draft)) {
        log_.notice("support email composed via share service (attached={})", attachment.has_value());
        return SupportEmailOutcome::composed;
    }
    // A mailto link has no standard field for an attachment, so the report's text travels on the
    // pasteboard instead. The pasteboard is cleared only after the text has been read and found to
    // be valid UTF-8; otherwise it keeps what the person had copied.
    if (attachment) {
        const auto text = readUntrustedFile(*attachment, maxAttachmentBytes);
        if (text && isValidUTF8(*text)) {
            env_.pasteboard->clearContents();
            env_.pasteboard->setString(*text);
        }
    }
    // Subject and body are encoded separately, so that characters such as "&" or a line break in
    // the person's description stay inside their field. The paste instruction is added only here;
    // a message made by the compose service does not contain it.
    const std::string link = "mailto:" + percentEncoded(env_.supportAddress, "@") +
                             "?subject=" + percentEncoded(draft.subject) + "&body=" +
                             percentEncoded(draft.body +
                                            "\n\n[Paste the diagnostic report from your clipboard below this line]\n");
    if (env_.urls && env_.urls->open(link)) {
        log_.notice("support email fell back to mailto + clipboard");
        return SupportEmailOutcome::mailtoFallback;
    }
    log_.error("support email: no mail client could be opened");
    return SupportEmailOutcome::noMailClient;
}

// Uses the log report alone, without crash reports or a description. The count returned is of
// bytes, so a character outside ASCII adds more than one.
std::size_t DiagnosticLogExporter::copyToPasteboard(int hours) const {
    const std::string text = exportText(hours);
    env_.pasteboard->clearContents();
    env_.pasteboard->setString(text);
    log_.notice("diagnostics copied to pasteboard ({} bytes)", text.size());
    return text.size();
}

}  // namespace pelmox
