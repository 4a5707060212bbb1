/*
 * Checks JSON before parsing it: readFile passes its size limit to readRegularFile and hands the
 * text to parse, which scans the bracket depth before nlohmann's parser runs. A result starts as
 * refused, so a path sets an outcome only where it differs. Parser exceptions end here, turned
 * into a problem text.
 */
#include "Platform/Files/BoundedJson.h"

#include <sys/stat.h>

#include <cerrno>

#include "Platform/Files/AtomicFile.h"

namespace pelmox {

bool jsonNestsDeeperThan(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is consumed unseen, so in "a\"[" the inner quote
            // does not end the string and the bracket is not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                // With maxDepth 2, "[[" reaches depth 2 and passes; a third '[' makes it 3 and
                // ends the scan at once.
                if (++depth > maxDepth) return true;
                break;
            case ']':
            case '}': --depth; break;
            default: break;
        }
    }
    return false;
}

BoundedJson BoundedJson::parse(std::string_view text, int maxDepth) {
    BoundedJson result;
    if (jsonNestsDeeperThan(text, maxDepth)) {
        result.problem = "nested deeper than " + std::to_string(maxDepth) + " levels";
        return result;
    }
    try {
        result.document = nlohmann::json::parse(text);
        result.outcome = Outcome::parsed;
    } catch (const nlohmann::json::exception& error) {
        result.problem = std::string("not valid JSON: ") + error.what();
    }
    return result;
}

BoundedJson BoundedJson::readFile(const std::filesystem::path& path, std::size_t maxBytes, int maxDepth) {
    std::string problem;
    int errorNumber = 0;
    const auto text = readRegularFile(path, maxBytes, &problem, &errorNumber);
    if (text) return parse(*text, maxDepth);
    BoundedJson result;
    // Zeroed so that S_ISLNK below is false if lstat fails for another reason. lstat sees the link
    // itself, so a dangling link is not reported as missing.
    struct stat info {};
    // No file, or a file where a folder of the path should be: nothing there to read either way.
    if (::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        result.outcome = Outcome::missing;
        return result;
    }
    if (errorNumber == ENOENT && S_ISLNK(info.st_mode)) problem = "a symbolic link to a file that does not exist";
    // Nothing was read: the file's contents were not judged, only the access to them failed.
    if (errorNumber != 0) result.outcome = Outcome::unreadable;
    result.problem = problem;
    return result;
}

}  // namespace pelmox
