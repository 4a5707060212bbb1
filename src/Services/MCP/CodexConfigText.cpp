#include "Services/MCP/CodexConfigText.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include <toml++/toml.h>

namespace pelmox::CodexConfigText {
namespace {

constexpr std::string_view serversKey = "mcp_servers";
constexpr std::string_view serverKey = "pelmox";

bool isBlankCharacter(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && isBlankCharacter(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlankCharacter(line.back())) line.remove_suffix(1);
    return line;
}

// The lines of `text`, each with its line end; the last one may have none.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

bool isBlank(std::string_view line) { return trimmed(line).empty(); }

// The text, its lines (numbered from 1 as the parser counts them) and what the parser read.
struct Document {
    std::vector<std::string_view> lines;
    toml::table root;

    std::string_view line(std::size_t number) const {
        return number >= 1 && number <= lines.size() ? lines[number - 1] : std::string_view();
    }
};

std::optional<Document> parse(std::string_view text) {
    try {
        return Document{splitLines(text), toml::parse(text)};
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

std::size_t firstLine(const toml::node& node) { return node.source().begin.line; }
std::size_t lastLine(const toml::node& node) { return node.source().end.line; }

// A table with a header line of its own ("[a.b]", "[[a]]"): the line where the parser saw it
// begin is a header, and not one that merely names a subtable of it.
bool hasOwnHeader(const Document& document, const toml::table& table) {
    if (table.is_inline() || !trimmed(document.line(firstLine(table))).starts_with('[')) return false;
    for (auto&& [key, child] : table) {
        const auto* sub = child.as_table();
        if (sub != nullptr && !sub->is_inline() && firstLine(*sub) == firstLine(table)) return false;
    }
    return true;
}

const toml::table* servers(const toml::table& root) {
    const auto* node = root.get(serversKey);
    return node != nullptr ? node->as_table() : nullptr;
}

// The server's entry and the line of its key, when the entry is defined: a value, an inline
// table, a table with its own header or one with key-value pairs of its own.
struct Entry {
    const toml::node* node = nullptr;
    std::size_t keyLine = 0;
};

std::optional<Entry> pelmoxEntry(const Document& document) {
    const auto* table = servers(document.root);
    if (table == nullptr) return std::nullopt;
    for (auto&& [key, node] : *table) {
        if (key.str() != serverKey) continue;
        const Entry entry{&node, key.source().begin.line};
        const auto* own = node.as_table();
        if (own == nullptr || own->is_inline() || hasOwnHeader(document, *own)) return entry;
        for (auto&& [childKey, child] : *own) {
            const auto* sub = child.as_table();
            if (sub == nullptr || sub->is_inline() || !hasOwnHeader(document, *sub)) return entry;
        }
        return std::nullopt;  // only there as the parent of a subtable
    }
    return std::nullopt;
}

// The canonical text of a configuration, for telling whether two mean the same. Empty tables
// are left out: removing the last server leaves an empty "mcp_servers" in one form and none in
// the other.
void dropEmptyTables(toml::table& table) {
    for (auto it = table.begin(); it != table.end();) {
        if (auto* sub = it->second.as_table()) {
            dropEmptyTables(*sub);
            if (sub->empty()) {
                it = table.erase(it);
                continue;
            }
        }
        ++it;
    }
}

std::string canonical(toml::table table) {
    dropEmptyTables(table);
    std::ostringstream out;
    out << toml::toml_formatter{table};
    return out.str();
}

bool means(std::string_view text, const toml::table& expected) {
    const auto document = parse(text);
    return document && canonical(document->root) == canonical(expected);
}

// The lines the key-value pairs of a table defined by dotted keys stand on, each from its key
// to the end of its value; subtables with their own header are not part of it.
void collectStatements(const Document& document, const toml::table& table,
                       std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
    for (auto&& [key, child] : table) {
        const auto* sub = child.as_table();
        if (sub != nullptr && !sub->is_inline()) {
            if (!hasOwnHeader(document, *sub)) collectStatements(document, *sub, ranges);
            continue;
        }
        ranges.emplace_back(key.source().begin.line, lastLine(child));
    }
}

// Whether something other than the entry begins or ends on one of `lines`: a value, or a key
// that is not part of the entry's own dotted key (its ancestors are).
bool sharesLines(const toml::node& node, const toml::node& entry, const std::set<const toml::node*>& ancestors,
                 const std::set<std::size_t>& lines) {
    if (&node == &entry) return false;
    if (!ancestors.contains(&node) && (lines.contains(firstLine(node)) || lines.contains(lastLine(node)))) {
        return true;
    }
    if (const auto* table = node.as_table()) {
        for (auto&& [key, child] : *table) {
            const bool onPath = &child == &entry || ancestors.contains(&child);
            if (!onPath && lines.contains(key.source().begin.line)) return true;
            if (sharesLines(child, entry, ancestors, lines)) return true;
        }
    } else if (const auto* array = node.as_array()) {
        for (const auto& element : *array) {
            if (sharesLines(element, entry, ancestors, lines)) return true;
        }
    }
    return false;
}

// The line ranges (from 1) of the entry's tables that have a header of their own, the entry's
// itself included: from the header to the last line of its own key-value pairs.
void collectHeaderBlocks(const Document& document, const toml::node& node,
                         std::vector<std::pair<std::size_t, std::size_t>>& blocks) {
    if (const auto* table = node.as_table()) {
        if (table->is_inline()) return;
        if (hasOwnHeader(document, *table)) {
            std::vector<std::pair<std::size_t, std::size_t>> statements;
            collectStatements(document, *table, statements);
            std::size_t last = firstLine(*table);
            for (const auto& [first, end] : statements) last = std::max(last, end);
            blocks.emplace_back(firstLine(*table), last);
        }
        for (auto&& [key, child] : *table) collectHeaderBlocks(document, child, blocks);
    } else if (const auto* array = node.as_array()) {
        for (const auto& element : *array) collectHeaderBlocks(document, element, blocks);
    }
}

// The line numbers (from 1) to remove for the entry, or none when it shares a line.
std::optional<std::set<std::size_t>> entryLines(const Document& document, const toml::node& entry,
                                                std::size_t keyLine) {
    std::vector<std::pair<std::size_t, std::size_t>> statements;
    const auto* table = entry.as_table();
    if (table == nullptr || table->is_inline()) {
        statements.emplace_back(keyLine, lastLine(entry));
    } else if (!hasOwnHeader(document, *table)) {
        collectStatements(document, *table, statements);
    }
    std::set<std::size_t> removed;
    for (const auto& [first, last] : statements) {
        for (std::size_t line = first; line <= last; ++line) removed.insert(line);
    }
    const std::set<const toml::node*> ancestors{&document.root, document.root.get(serversKey)};
    if (!removed.empty() && sharesLines(document.root, entry, ancestors, removed)) return std::nullopt;

    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    collectHeaderBlocks(document, entry, blocks);
    for (auto [first, last] : blocks) {
        // The blank lines after a table go with it, so that the one before it is the only one
        // left between its neighbours; a comment line ends them and stays.
        while (last < document.lines.size() && isBlank(document.line(last + 1))) ++last;
        for (std::size_t line = first; line <= last; ++line) removed.insert(line);
    }
    // Removed up to the end: the blank lines that led up to it would end the file.
    if (!removed.empty() && removed.contains(document.lines.size())) {
        std::size_t before = *removed.begin();
        for (std::size_t line = document.lines.size(); line >= 1 && removed.contains(line); --line) before = line;
        while (before > 1 && isBlank(document.line(before - 1))) removed.insert(--before);
    }
    return removed;
}

// The server's node under "mcp_servers", in whatever form, with the line of its key.
std::optional<Entry> anyPelmoxNode(const Document& document) {
    const auto* table = servers(document.root);
    if (table == nullptr) return std::nullopt;
    for (auto&& [key, node] : *table) {
        if (key.str() == serverKey) return Entry{&node, key.source().begin.line};
    }
    return std::nullopt;
}

}  // namespace

std::optional<bool> hasPelmoxTable(std::string_view text) {
    const auto document = parse(text);
    if (!document) return std::nullopt;
    return pelmoxEntry(*document).has_value();
}

std::string pelmoxTable(std::string_view bridgePath) {
    return std::string(tableHeader) + "\ncommand = \"" + tomlEscape(bridgePath) + "\"";
}

std::optional<std::string> withPelmoxTable(std::string_view text, std::string_view bridgePath,
                                           std::string_view lineEnd) {
    const auto document = parse(text);
    if (!document) return std::nullopt;
    toml::table expected = document->root;
    if (!expected.contains(serversKey)) expected.insert(serversKey, toml::table{});
    auto* table = expected[serversKey].as_table();
    if (table == nullptr) return std::nullopt;
    table->insert_or_assign(serverKey, toml::table{{"command", std::string(bridgePath)}});

    std::string result(text);
    if (!result.empty()) {
        if (result.back() != '\n') result += lineEnd;
        result += lineEnd;
    }
    for (const char c : pelmoxTable(bridgePath)) {
        if (c == '\n') {
            result += lineEnd;
        } else {
            result += c;
        }
    }
    result += lineEnd;
    if (!means(result, expected)) return std::nullopt;
    return result;
}

std::optional<std::string> withoutPelmoxTable(std::string_view text) {
    const auto document = parse(text);
    if (!document) return std::nullopt;
    // Also a subtable that outlived its table: a server without a command is no server at all.
    const auto entry = anyPelmoxNode(*document);
    if (!entry) return std::nullopt;
    const auto removed = entryLines(*document, *entry->node, entry->keyLine);
    if (!removed) return std::nullopt;

    std::string result;
    for (std::size_t number = 1; number <= document->lines.size(); ++number) {
        if (!removed->contains(number)) result += document->lines[number - 1];
    }
    toml::table expected = document->root;
    if (auto* table = expected[serversKey].as_table()) table->erase(serverKey);
    if (!means(result, expected)) return std::nullopt;
    return result;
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
