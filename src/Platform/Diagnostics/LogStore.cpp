/*
 * Turns a folder of log files into one list of entries in time order. read() takes the files from
 * logFiles(), which picks and orders them by rotationIndex(), and passes each line to parseLine().
 * That one builds an entry from the JSON members with stringMember(), parseTimestamp() and
 * levelNamed(), and LogQuery::matches() then decides whether it is kept. Bad input on the way
 * gives no value instead of an error, so a damaged line costs only itself. The functions share no
 * state.
 */
#include "Platform/Diagnostics/LogStore.h"

#include "Platform/Files/BoundedJson.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace pelmox {
namespace {

namespace fs = std::filesystem;

// Reads exactly `count` digits. On false, `value` may already have been written: "12x" with a
// count of 3 stores 12 before it is refused.
bool digitsAt(std::string_view text, std::size_t position, std::size_t count, int& value) {
    if (count == 0 || position + count > text.size()) return false;
    const char* begin = text.data() + position;
    // std::from_chars takes a leading minus sign for an int, so "-5" would pass as two digits
    // without this test.
    if (*begin < '0' || *begin > '9') return false;
    const auto [end, error] = std::from_chars(begin, begin + count, value);
    return error == std::errc() && end == begin + count;
}

// Rotation index of a log file: 0 for "x.log", n for "x.log.<n>"; no value for other files.
std::optional<int> rotationIndex(const std::string& name) {
    // The last ".log" counts: "app.log.2" leaves ".2" and gives 2, while "app.log.1.gz" leaves
    // ".1.gz" and is refused. A file named just ".log" has no name before the marker and is
    // refused too.
    const auto marker = name.rfind(".log");
    if (marker == std::string::npos || marker == 0) return std::nullopt;
    const std::string_view rest = std::string_view(name).substr(marker + 4);
    if (rest.empty()) return 0;
    int index = 0;
    // Index 0 stands for the unnumbered file, so "app.log.0" is refused. A number too large for an
    // int fails in digitsAt().
    if (rest.front() != '.' || !digitsAt(rest, 1, rest.size() - 1, index) || index <= 0) return std::nullopt;
    return index;
}

// Oldest first: higher rotation indexes hold older entries.
std::vector<fs::path> logFiles(const fs::path& directory) {
    std::vector<std::pair<int, fs::path>> files;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        if (const auto index = rotationIndex(it->path().filename().string())) files.emplace_back(*index, it->path());
    }
    // Descending index gives app.log.2, app.log.1, app.log. The path breaks ties, so the order
    // does not depend on how the directory lists its files.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<fs::path> ordered;
    for (auto& file : files) ordered.push_back(std::move(file.second));
    return ordered;
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

// An entry exactly at `since` matches. The level test relies on LogLevel's values rising with
// severity.
bool LogQuery::matches(const StoredLogEntry& entry) const {
    if (entry.time < since || entry.level < minimumLevel) return false;
    return subsystems.empty() || std::find(subsystems.begin(), subsystems.end(), entry.subsystem) != subsystems.end();
}

namespace LogStore {

std::optional<LogLevel> levelNamed(std::string_view name) {
    for (auto level : {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::warning, LogLevel::error,
                       LogLevel::fault}) {
        if (logLevelName(level) == name) return level;
    }
    return std::nullopt;
}

std::optional<WallTime> parseTimestamp(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.fff…]Z
    std::tm fields{};
    int year = 0, month = 0, day = 0;
    // The shortest form, without a fraction, has 20 characters. This length test must come first,
    // as it makes the fixed indexes below valid.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text.back() != 'Z') {
        return std::nullopt;
    }
    if (!digitsAt(text, 0, 4, year) || !digitsAt(text, 5, 2, month) || !digitsAt(text, 8, 2, day) ||
        !digitsAt(text, 11, 2, fields.tm_hour) || !digitsAt(text, 14, 2, fields.tm_min) ||
        !digitsAt(text, 17, 2, fields.tm_sec)) {
        return std::nullopt;
    }
    // Second 60 is let through for a leap second; timegm() carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || fields.tm_hour > 23 || fields.tm_min > 59 ||
        fields.tm_sec > 60) {
        return std::nullopt;
    }
    std::chrono::nanoseconds fraction{0};
    // What stands between the seconds and the final Z: ".089" in "2025-03-04T05:06:07.089Z", empty
    // without a fraction. At most nine digits are taken, which still fit an int.
    const std::string_view rest = text.substr(19, text.size() - 20);
    if (!rest.empty()) {
        if (rest.front() != '.' || rest.size() < 2 || rest.size() > 10) return std::nullopt;
        int digits = 0;
        if (!digitsAt(rest, 1, rest.size() - 1, digits)) return std::nullopt;
        long long nanos = digits;
        // Scales the digits to nanoseconds: ".089" reads as 89, and its three digits leave six
        // multiplications, giving 89000000.
        for (std::size_t i = rest.size() - 1; i < 9; ++i) nanos *= 10;
        fraction = std::chrono::nanoseconds(nanos);
    }
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    // timegm() reads the fields as UTC; mktime() would shift them by the local time zone.
    const std::time_t seconds = ::timegm(&fields);
    // The clock holds 1678...2262 only; a year outside it would overflow.
    const auto whole = durationFromSeconds<WallTime::duration>(static_cast<double>(seconds));
    WallTime::rep ticks = 0;
    // The whole seconds can just fit the clock while the added fraction does not, so the sum is
    // checked as well.
    if (!whole || __builtin_add_overflow(whole->count(), fraction.count(), &ticks)) return std::nullopt;
    return WallTime(WallTime::duration(ticks));
}

// All five members must be present as strings; other members are ignored.
std::optional<StoredLogEntry> parseLine(std::string_view line) {
    const auto parsed = BoundedJson::parse(line);
    const auto& json = parsed.document;
    if (!parsed.parsed() || !json.is_object()) return std::nullopt;
    const auto time = stringMember(json, "time");
    const auto level = stringMember(json, "level");
    auto subsystem = stringMember(json, "subsystem");
    auto category = stringMember(json, "category");
    auto message = stringMember(json, "message");
    if (!time || !level || !subsystem || !category || !message) return std::nullopt;
    const auto parsedTime = parseTimestamp(*time);
    const auto parsedLevel = levelNamed(*level);
    if (!parsedTime || !parsedLevel) return std::nullopt;
    return StoredLogEntry{*parsedTime, *parsedLevel, std::move(*subsystem), std::move(*category), std::move(*message)};
}

std::vector<StoredLogEntry> read(const fs::path& directory, const LogQuery& query) {
    std::vector<StoredLogEntry> entries;
    for (const auto& file : logFiles(directory)) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            auto entry = parseLine(line);
            if (entry && query.matches(*entry)) entries.push_back(std::move(*entry));
        }
    }
    // File order alone is not time order when logs of several names lie in the folder. The sort
    // must be stable to keep entries with equal times in the order they were read.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const StoredLogEntry& a, const StoredLogEntry& b) { return a.time < b.time; });
    return entries;
}

}  // namespace LogStore
}  // namespace pelmox
