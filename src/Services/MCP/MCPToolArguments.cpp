/*
 * Reads typed members out of a tool's JSON arguments and words decoding errors for the client. The
 * simple readers return an empty result instead of failing, which leaves it to the caller to
 * choose between a default and an error. decodeRules runs the array elements through the rule
 * reader one by one and stops at the first failure. The coding path of that error is split into
 * components, from which both the expected type and the place are worded.
 */
#include "Services/MCP/MCPToolArguments.h"

#include <map>
#include <nlohmann/json.hpp>

#include "Platform/Values/NumericConversion.h"

namespace pelmox::MCPToolArguments {
namespace {

// One step of a coding path: a key, or an array position as the decoder names it ("Index 2").
std::vector<std::string> pathComponents(const std::string& codingPath) {
    // `[2].label` gives {"Index 2", "label"}: the bracket adds the first component, the dot finds
    // `current` empty and adds nothing, and the flush after the loop adds the last key.
    std::vector<std::string> components;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) components.push_back(std::move(current));
        // A moved-from string has an unspecified value, so it must be cleared before it collects
        // the next key.
        current.clear();
    };
    for (std::size_t at = 0; at < codingPath.size(); ++at) {
        const char c = codingPath[at];
        if (c == '.') {
            flush();
        } else if (c == '[') {
            flush();
            const auto close = codingPath.find(']', at);
            // Without a closing bracket the rest of the path is dropped and the components found
            // so far are kept.
            if (close == std::string::npos) break;
            components.push_back("Index " + codingPath.substr(at + 1, close - at - 1));
            // Lands on the bracket itself; the loop's own increment then steps past it.
            at = close;
        } else {
            current += c;
        }
    }
    flush();
    return components;
}

std::string pathSuffix(const std::vector<std::string>& components) {
    std::string joined;
    for (const auto& component : components) {
        if (!joined.empty()) joined += '.';
        joined += component;
    }
    // {"Index 1", "id"} becomes " at `Index 1.id`", with the leading space included so that
    // callers can append it directly; an empty path adds nothing.
    return joined.empty() ? std::string() : " at `" + joined + "`";
}

// The type a rule's member holds, for "wrong type" and "missing value" details; an array
// position holds a rule object.
std::string expectedType(const std::vector<std::string>& components) {
    static const std::map<std::string, std::string, std::less<>> types{
        {"type", "String"},      {"id", "UUID"},          {"eventTitleSubstring", "String"},
        {"leadMinutes", "Int"},  {"latitude", "Double"},  {"longitude", "Double"},
        {"radiusMeters", "Double"}, {"label", "String"},
    };
    if (components.empty() || components.back().starts_with("Index ")) {
        return "Dictionary<String, Any>";
    }
    // Only the last component decides, so {"Index 0", "latitude"} gives "Double"; a key that is
    // not in the table gives "Any".
    const auto found = types.find(components.back());
    return found == types.end() ? "Any" : found->second;
}

}  // namespace

std::optional<std::string> string(const JSONValue& arguments, std::string_view key) {
    const JSONValue* member = arguments[key];
    if (member == nullptr || member->asString() == nullptr) return std::nullopt;
    return *member->asString();
}

std::optional<std::int64_t> integer(const JSONValue& arguments, std::string_view key) {
    const JSONValue* member = arguments[key];
    if (member == nullptr || member->asNumber() == nullptr) return std::nullopt;
    return truncatedInteger<std::int64_t>(*member->asNumber());
}

std::optional<bool> boolean(const JSONValue& arguments, std::string_view key) {
    const JSONValue* member = arguments[key];
    if (member == nullptr || member->asBool() == nullptr) return std::nullopt;
    return *member->asBool();
}

const JSONValue::Array* array(const JSONValue& arguments, std::string_view key) {
    const JSONValue* member = arguments[key];
    return member == nullptr ? nullptr : member->asArray();
}

std::variant<std::vector<TopOffRule>, std::string> decodeRules(const JSONValue::Array& rules) {
    // Through the same JSON reader as the stored settings, so both accept the same rules.
    const auto text = JSONValue(rules).encoded();
    const auto json = nlohmann::json::parse(text.value_or("[]"), nullptr, false);
    std::vector<TopOffRule> decoded;
    decoded.reserve(json.size());
    for (std::size_t index = 0; index < json.size(); ++index) {
        try {
            decoded.push_back(TopOffRule::fromJSON(json[index]));
        } catch (const DecodingError& error) {
            // The rules decoded before this one are discarded, so the caller gets either the whole
            // list or a reason, never a partial list.
            return decodingFailureDetail(error.atIndex(index));
        }
    }
    return decoded;
}

std::string decodingFailureDetail(const DecodingError& error) {
    auto components = pathComponents(error.codingPath());
    switch (error.kind()) {
        case DecodingError::Kind::typeMismatch:
            return "wrong type (expected " + expectedType(components) + ")" + pathSuffix(components);
        case DecodingError::Kind::valueNotFound:
            return "missing " + expectedType(components) + " value" + pathSuffix(components);
        case DecodingError::Kind::keyNotFound: {
            // The path ends with the missing key; the detail names it apart from where it lies.
            const std::string key = components.empty() ? std::string() : components.back();
            if (!components.empty()) components.pop_back();
            return "missing key `" + key + "`" + pathSuffix(components);
        }
        case DecodingError::Kind::dataCorrupted:
            return error.description() + pathSuffix(components);
    }
    // Reached only for a kind outside the cases above, since each of them returns.
    return error.what();
}

}  // namespace pelmox::MCPToolArguments
