#pragma once

#include <chrono>
#include <concepts>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Values/NumberText.h"

namespace pelmox {

enum class LogLevel { debug, info, notice, warning, error, fault };

std::string_view logLevelName(LogLevel level);

// The time of a log entry as written in log files: ISO 8601 in UTC with milliseconds,
// "2025-03-04T05:06:07.089Z".
std::string logTimestamp(WallTime time);

// One value placed into a message. Private values are replaced by "<private>" everywhere the
// log is written or exported; only capture sinks in tests see them.
struct LogArg {
    std::string text;
    bool isPrivate = false;
};

template <typename T>
std::string logText(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        return formatShortest(static_cast<double>(value));
    } else if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::to_string(value);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        return value.string();
    } else {
        return std::string(value);
    }
}

inline LogArg toLogArg(const LogArg& arg) { return arg; }
template <typename T>
LogArg toLogArg(const T& value) {
    return LogArg{logText(value), false};
}

struct LogEntry {
    WallTime time;
    LogLevel level;
    std::string subsystem;
    std::string category;
    std::string message;          // with private values
    std::string redactedMessage;  // what files and stderr get
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry& entry) = 0;
};

struct LogFileConfig {
    std::filesystem::path directory;
    std::string baseName = "pelmox";
    std::uintmax_t maxFileBytes = 4u << 20;
    int keptFiles = 3;
};

// Process-wide log routing: JSON lines into a size-bounded, rotated file (once configured),
// stderr from `stderrLevel` up, and any added sinks. Thread-safe.
class LogSystem {
public:
    // An empty directory turns file output off.
    static void configureFile(const LogFileConfig& config);
    static void setMinimumLevel(LogLevel level);
    static void setStderrLevel(LogLevel level);
    static void addSink(std::shared_ptr<LogSink> sink);
    static void removeSink(const std::shared_ptr<LogSink>& sink);
    static void dispatch(LogEntry entry);
    static bool isEnabled(LogLevel level);
};

// A logger for one component: `Logger log{"com.pelmox.app", "PowerMonitor"};`
// Messages use "{}" placeholders, filled in order.
class Logger {
public:
    Logger(std::string subsystem, std::string category)
        : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

    // A logger that is never destroyed, for code without an object of its own to keep one in
    // (`static const Logger& log = Logger::lasting(...)`): a thread that still runs while the
    // process exits can log through it after the exit handlers ran.
    static const Logger& lasting(std::string subsystem, std::string category);

    template <typename T>
    static LogArg privateValue(const T& value) {
        return LogArg{logText(value), true};
    }
    template <typename T>
    static LogArg publicValue(const T& value) {
        return LogArg{logText(value), false};
    }

    template <typename... A>
    void debug(std::string_view format, const A&... args) const { log(LogLevel::debug, format, args...); }
    template <typename... A>
    void info(std::string_view format, const A&... args) const { log(LogLevel::info, format, args...); }
    template <typename... A>
    void notice(std::string_view format, const A&... args) const { log(LogLevel::notice, format, args...); }
    template <typename... A>
    void warning(std::string_view format, const A&... args) const { log(LogLevel::warning, format, args...); }
    template <typename... A>
    void error(std::string_view format, const A&... args) const { log(LogLevel::error, format, args...); }
    template <typename... A>
    void fault(std::string_view format, const A&... args) const { log(LogLevel::fault, format, args...); }

    template <typename... A>
    void log(LogLevel level, std::string_view format, const A&... args) const {
        if (!LogSystem::isEnabled(level)) return;
        emit(level, format, {toLogArg(args)...});
    }

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    void emit(LogLevel level, std::string_view format, const std::vector<LogArg>& args) const;

    std::string subsystem_;
    std::string category_;
};

// Records every entry logged while it lives (tests). Lowers the minimum level to debug for its
// lifetime.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const;
    // Entries at `level` or above whose message contains `fragment`.
    std::size_t count(LogLevel minimumLevel, std::string_view fragment = {}) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

}  // namespace pelmox
