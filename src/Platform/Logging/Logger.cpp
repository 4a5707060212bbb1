/*
 * Filters log entries by level and routes them to a rotated file of JSON lines, to stderr and to
 * the added sinks, all from one process-wide state behind one mutex. A Logger fills its message
 * twice, with and without private values, and dispatch then does the writing on the calling thread
 * with the mutex held. A capture lowers the minimum level and adds a sink that keeps entries in
 * memory. The mutex is not recursive, so code that runs under it, a sink's write included, must
 * not log or call LogSystem.
 */
#include "Platform/Logging/Logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

namespace pelmox {
namespace {

struct LogState {
    std::mutex mutex;
    LogLevel minimumLevel = LogLevel::info;
    LogLevel stderrLevel = LogLevel::warning;
    std::optional<LogFileConfig> file;
    std::vector<std::shared_ptr<LogSink>> sinks;
    int captureCount = 0;
    // The level to restore when the last capture ends; it has a meaning only while captureCount is
    // above 0.
    LogLevel levelBeforeCapture = LogLevel::info;
};

// Never destroyed: threads that still run while the process exits go on logging.
LogState& state() {
    static LogState& instance = *new LogState;
    return instance;
}

}  // namespace

std::string logTimestamp(WallTime time) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Whole seconds go through the calendar conversion and the remainder becomes the fraction:
    // 61089 ms gives 61 s and 89, written "1970-01-01T00:01:01.089Z".
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis % 1000));
    return buffer;
}

namespace {

// Copies the format and puts the next argument at each "{}". A placeholder without an argument
// vanishes, surplus arguments are ignored and a lone brace is copied: "a {} b {}" with the single
// argument "1" gives "a 1 b ". Inserted text is not scanned again, so braces inside a value stay
// as they are.
std::string fillPlaceholders(std::string_view format, const std::vector<LogArg>& args, bool redact) {
    std::string out;
    out.reserve(format.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '{' && i + 1 < format.size() && format[i + 1] == '}') {
            if (next < args.size()) {
                const LogArg& arg = args[next++];
                out += (redact && arg.isPrivate) ? "<private>" : arg.text;
            }
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

void rotateIfNeeded(const LogFileConfig& config, const std::filesystem::path& current) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(current, ec);
    // A file that does not exist yet sets `ec` and needs no rotation. The size is checked before
    // the append, so a file can pass the limit by its last entry.
    if (ec || size < config.maxFileBytes) return;
    // Goes from the oldest file down so that no rename overwrites one still to be moved. With
    // keptFiles 3, ".2" replaces ".3", then ".1" becomes ".2", and the current file becomes ".1"
    // below. Gaps in the series only set `ec`, which is ignored here.
    for (int index = config.keptFiles - 1; index >= 1; --index) {
        auto from = config.directory / (config.baseName + ".log." + std::to_string(index));
        auto to = config.directory / (config.baseName + ".log." + std::to_string(index + 1));
        std::filesystem::rename(from, to, ec);
    }
    std::filesystem::rename(current, config.directory / (config.baseName + ".log.1"), ec);
}

void writeToFile(const LogFileConfig& config, const LogEntry& entry) {
    std::error_code ec;
    std::filesystem::create_directories(config.directory, ec);
    ::chmod(config.directory.c_str(), 0700);
    const auto current = config.directory / (config.baseName + ".log");
    rotateIfNeeded(config, current);
    nlohmann::json line = {{"time", logTimestamp(entry.time)},
                           {"level", logLevelName(entry.level)},
                           {"subsystem", entry.subsystem},
                           {"category", entry.category},
                           {"message", entry.redactedMessage}};
    // Opened anew for each entry, after the rotation, so the line goes to a fresh file if the old
    // one was just renamed.
    std::ofstream out(current, std::ios::app);
    if (!out) return;
    ::chmod(current.c_str(), 0600);
    // The replace handler substitutes invalid UTF-8 in a message; the default strict handler would
    // throw out of the logging call.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace

const Logger& Logger::lasting(std::string subsystem, std::string category) {
    return *new Logger(std::move(subsystem), std::move(category));
}

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::warning: return "warning";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    return "unknown";
}

void LogSystem::configureFile(const LogFileConfig& config) {
    std::lock_guard lock(state().mutex);
    if (config.directory.empty()) {
        state().file.reset();
        return;
    }
    state().file = config;
}

void LogSystem::setMinimumLevel(LogLevel level) {
    std::lock_guard lock(state().mutex);
    // During a capture the new level is only remembered, so the capture goes on seeing debug
    // entries; the level takes effect when the last capture ends.
    if (state().captureCount > 0) {
        state().levelBeforeCapture = level;
        return;
    }
    state().minimumLevel = level;
}

void LogSystem::setStderrLevel(LogLevel level) {
    std::lock_guard lock(state().mutex);
    state().stderrLevel = level;
}

void LogSystem::addSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(state().mutex);
    state().sinks.push_back(std::move(sink));
}

void LogSystem::removeSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(state().mutex);
    // dispatch holds the same mutex while it writes, so once this returns no write to the sink is
    // still running.
    std::erase(state().sinks, sink);
}

bool LogSystem::isEnabled(LogLevel level) {
    std::lock_guard lock(state().mutex);
    return level >= state().minimumLevel;
}

void LogSystem::dispatch(LogEntry entry) {
    std::lock_guard lock(state().mutex);
    // Logger::log has already asked isEnabled, but the lock was released since and the level may
    // have changed. This test also comes before the stderr one, so a stderrLevel below the minimum
    // shows nothing extra.
    if (entry.level < state().minimumLevel) return;
    if (state().file) writeToFile(*state().file, entry);
    if (entry.level >= state().stderrLevel) {
        std::fprintf(stderr, "%s [%s:%s] %s: %s\n", logTimestamp(entry.time).c_str(),
                     entry.subsystem.c_str(), entry.category.c_str(),
                     std::string(logLevelName(entry.level)).c_str(), entry.redactedMessage.c_str());
    }
    // Sinks receive the whole entry, including `message` with its private values, unlike the file
    // and stderr.
    for (const auto& sink : state().sinks) sink->write(entry);
}

void Logger::emit(LogLevel level, std::string_view format, const std::vector<LogArg>& args) const {
    LogSystem::dispatch(LogEntry{std::chrono::system_clock::now(), level, subsystem_, category_,
                                 fillPlaceholders(format, args, false),
                                 fillPlaceholders(format, args, true)});
}

class LogCapture::Sink : public LogSink {
public:
    void write(const LogEntry& entry) override {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
    // Separate from the state's mutex because readers of a capture do not take that one. The order
    // is state first, then this, as in dispatch.
    mutable std::mutex mutex;
    std::vector<LogEntry> entries;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    {
        std::lock_guard lock(state().mutex);
        // Only the first of several overlapping captures saves the level. With info set, a second
        // capture would otherwise save the debug level of the first, and debug would remain after
        // both ended.
        if (state().captureCount++ == 0) state().levelBeforeCapture = state().minimumLevel;
        state().minimumLevel = LogLevel::debug;
    }
    LogSystem::addSink(sink_);
}

LogCapture::~LogCapture() {
    // Comes before the lock below because removeSink takes the same mutex.
    LogSystem::removeSink(sink_);
    std::lock_guard lock(state().mutex);
    if (--state().captureCount == 0) state().minimumLevel = state().levelBeforeCapture;
}

std::vector<LogEntry> LogCapture::entries() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->entries;
}

std::size_t LogCapture::count(LogLevel minimumLevel, std::string_view fragment) const {
    std::lock_guard lock(sink_->mutex);
    return static_cast<std::size_t>(std::count_if(
        sink_->entries.begin(), sink_->entries.end(), [&](const LogEntry& entry) {
            // Searches the text with private values filled in; an empty fragment is found in every
            // message, so then the level alone decides.
            return entry.level >= minimumLevel && entry.message.find(fragment) != std::string::npos;
        }));
}

void LogCapture::clear() {
    std::lock_guard lock(sink_->mutex);
    sink_->entries.clear();
}

}  // namespace pelmox
