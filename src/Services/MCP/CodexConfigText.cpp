#include "Services/MCP/CodexConfigText.h"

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

void collectHeaderLines(const Document& document, const toml::node& node, std::set<std::size_t>& headers) {
    if (const auto* table = node.as_table()) {
        if (hasOwnHeader(document, *table)) headers.insert(firstLine(*table));
        for (auto&& [key, child] : *table) collectHeaderLines(document, child, headers);
    } else if (const auto* array = node.as_array()) {
        for (const auto& element : *array) collectHeaderLines(document, element, headers);
    }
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

// `expected` without the entry, as removing its lines should leave it: subtables with their own
// header stay.
void removeEntry(const Document& document, toml::table& expected) {
    auto* table = expected[serversKey].as_table();
    if (table == nullptr) return;
    auto* own = (*table)[serverKey].as_table();
    if (own == nullptr || own->is_inline()) {
        table->erase(serverKey);
        return;
    }
    const auto* original = document.root[serversKey][serverKey].as_table();
    for (auto&& [key, child] : *original) {
        const auto* sub = child.as_table();
        if (sub == nullptr || sub->is_inline() || !hasOwnHeader(document, *sub)) own->erase(key.str());
    }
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

std::optional<std::string> withPelmoxTable(std::string_view text, std::string_view bridgePath) {
    const auto document = parse(text);
    if (!document) return std::nullopt;
    toml::table expected = document->root;
    if (!expected.contains(serversKey)) expected.insert(serversKey, toml::table{});
    auto* table = expected[serversKey].as_table();
    if (table == nullptr) return std::nullopt;
    table->insert_or_assign(serverKey, toml::table{{"command", std::string(bridgePath)}});

    std::string result(text);
    if (!result.empty()) {
        if (result.back() != '\n') result += '\n';
        result += '\n';
    }
    result += pelmoxTable(bridgePath) + "\n";
    if (!means(result, expected)) return std::nullopt;
    return result;
}

std::optional<std::string> withoutPelmoxTable(std::string_view text) {
    const auto document = parse(text);
    if (!document) return std::nullopt;
    const auto entry = pelmoxEntry(*document);
    if (!entry) return std::nullopt;

    auto lines = document->lines;
    const auto* table = entry->node->as_table();
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // first and last line, from 1
    if (table != nullptr && hasOwnHeader(*document, *table)) {
        // From the header to the next header: blank lines before that one go with the table, so
        // the blank line that preceded the table is the only one left between its neighbours.
        std::set<std::size_t> headers;
        collectHeaderLines(*document, document->root, headers);
        const auto next = headers.upper_bound(firstLine(*table));
        ranges.emplace_back(firstLine(*table), next == headers.end() ? lines.size() : *next - 1);
    } else {
        if (table != nullptr && !table->is_inline()) {
            collectStatements(*document, *table, ranges);
        } else {
            ranges.emplace_back(entry->keyLine, lastLine(*entry->node));
        }
        std::set<std::size_t> covered;
        for (const auto& [first, last] : ranges) {
            for (std::size_t line = first; line <= last; ++line) covered.insert(line);
        }
        const std::set<const toml::node*> ancestors{&document->root, document->root.get(serversKey)};
        if (sharesLines(document->root, *entry->node, ancestors, covered)) return std::nullopt;
    }
    std::set<std::size_t> removed;
    for (const auto& [first, last] : ranges) {
        for (std::size_t line = first; line <= last; ++line) removed.insert(line);
    }
    std::vector<std::string_view> kept;
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        if (!removed.contains(number)) kept.push_back(lines[number - 1]);
    }
    std::string result = joinLines(kept);

    toml::table expected = document->root;
    removeEntry(*document, expected);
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
