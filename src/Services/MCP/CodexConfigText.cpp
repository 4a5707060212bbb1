#include "Services/MCP/CodexConfigText.h"

#include <cstdio>
#include <vector>

namespace pelmox::CodexConfigText {
namespace {

bool isBlankCharacter(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && isBlankCharacter(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlankCharacter(line.back())) line.remove_suffix(1);
    return line;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string joinLines(const std::vector<std::string_view>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace

bool hasPelmoxTable(std::string_view text) {
    for (const auto line : splitLines(text)) {
        if (trimmed(line) == tableHeader) return true;
    }
    return false;
}

std::string pelmoxTable(std::string_view bridgePath) {
    return std::string(tableHeader) + "\ncommand = \"" + tomlEscape(bridgePath) + "\"";
}

std::string withPelmoxTable(std::string_view text, std::string_view bridgePath) {
    std::string result(text);
    if (!result.empty()) {
        if (result.back() != '\n') result += '\n';
        result += '\n';
    }
    return result + pelmoxTable(bridgePath) + "\n";
}

std::optional<std::string> withoutPelmoxTable(std::string_view text) {
    auto lines = splitLines(text);
    std::size_t header = 0;
    while (header < lines.size() && trimmed(lines[header]) != tableHeader) ++header;
    if (header == lines.size()) return std::nullopt;
    std::size_t end = header + 1;
    while (end < lines.size() && !trimmed(lines[end]).starts_with('[')) ++end;
    // Blank lines before the next header go with the table, so the separator blank line that
    // preceded the table is the only one left between its neighbours.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                lines.begin() + static_cast<std::ptrdiff_t>(end));
    return joinLines(lines);
}

std::string tomlEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': escaped += "\\\\"; continue;
            case '"': escaped += "\\\""; continue;
            case '\t': escaped += "\\t"; continue;
            case '\n': escaped += "\\n"; continue;
            case '\r': escaped += "\\r"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace pelmox::CodexConfigText
