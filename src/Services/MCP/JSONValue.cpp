/*
 * Decodes JSON text into a value tree and encodes the tree back into compact text. While decoding,
 * nlohmann's parser sends events to TreeBuilder, which collects each open container in its own
 * frame and adds it to its parent when it closes. Encoding recurses through the tree and appends
 * to one shared string, and a number that JSON cannot express ends it at every level. Object
 * members live in a sorted map, so they are written in key order, not in the order they were read.
 */
#include "Services/MCP/JSONValue.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Platform/Values/NumericConversion.h"
#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

// Builds a JSONValue straight from the parser's events, with its own stack, so that neither an
// intermediate tree nor recursion is needed; refuses nesting beyond the depth limit.
class TreeBuilder {
public:
    using Json = nlohmann::json;

    std::optional<JSONValue> result() { return done_ ? std::optional(std::move(root_)) : std::nullopt; }

    bool null() { return add(JSONValue(nullptr)); }
    bool boolean(bool value) { return add(JSONValue(value)); }
    // Above 2^53 neighbouring integers merge: 9007199254740993 becomes 9007199254740992.
    bool number_integer(Json::number_integer_t value) { return add(JSONValue(static_cast<double>(value))); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(JSONValue(static_cast<double>(value))); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return add(JSONValue(value)); }
    bool string(Json::string_t& value) { return add(JSONValue(std::move(value))); }
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    // The name waits in the frame of its own object, so names inside a nested object do not
    // disturb it before the nested value is added. The parser reports names only inside an object,
    // so the stack is not empty here.
    bool key(Json::string_t& name) {
        stack_.back().key = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // One container still being read; `isObject` tells which of `array` and `object` is filled,
    // and `key` is used for objects only.
    struct Frame {
        bool isObject = false;
        JSONValue::Array array;
        JSONValue::Object object;
        std::string key;
    };

    bool open(bool isObject) {
        // With 512 containers open, one more is refused, and returning false stops the parser.
        if (stack_.size() >= JSONValue::maxDecodeDepth) return false;
        stack_.push_back(Frame{isObject, {}, {}, {}});
        return true;
    }

    bool close() {
        // The frame is moved out and popped before the add, since add puts the value into whatever
        // frame is on top: that must now be the parent, or nothing for the root.
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        if (frame.isObject) return add(JSONValue(std::move(frame.object)));
        return add(JSONValue(std::move(frame.array)));
    }

    bool add(JSONValue value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            // Reached only with no container open, so a parse that stops midway leaves no result.
            done_ = true;
            return true;
        }
        Frame& parent = stack_.back();
        if (parent.isObject) {
            // A repeated member name keeps the later value.
            parent.object.insert_or_assign(std::move(parent.key), std::move(value));
        } else {
            parent.array.push_back(std::move(value));
        }
        return true;
    }

    std::vector<Frame> stack_;
    JSONValue root_;
    bool done_ = false;
};

// Returns false for NaN and infinities, which JSON has no spelling for, and appends nothing then.
// The whole value 3.0 is written as 3, while 0.1 gets the shortest digits that read back as the
// same double.
bool appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return false;
    // Large enough for both forms: a 64-bit integer takes at most 20 characters and the shortest
    // form of a double at most 24.
    std::array<char, 32> buffer{};
    char* end = nullptr;
    // Whole numbers in the exact integer range are written as plain digits (7, not 7.0 or 7e0).
    const auto whole = value == std::trunc(value) ? truncatedInteger<std::int64_t>(value) : std::nullopt;
    if (whole) {
        end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *whole).ptr;
    } else {
        end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    }
    out.append(buffer.data(), end);
    return true;
}

void appendEscaped(std::string& out, unsigned char byte, JSONValue::Slashes slashes) {
    switch (byte) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '/': out += slashes == JSONValue::Slashes::escaped ? "\\/" : "/"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (byte < 0x20) {
        static constexpr char hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
        return;
    }
    out += static_cast<char>(byte);
}

}  // namespace

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements) {
    // The elements of an initializer list are const, so they are copied, not moved.
    return JSONValue(Array(elements));
}

JSONValue JSONValue::object(std::initializer_list<Member> members) {
    Object object;
    for (const auto& [key, value] : members) object.insert_or_assign(key, value);
    return JSONValue(std::move(object));
}

JSONValue::Kind JSONValue::kind() const {
    // Indexed by the variant's alternative, so this order must follow the declaration of `value_`;
    // the Kind enum lists its cases in a different order.
    static constexpr Kind kinds[] = {Kind::null, Kind::boolean, Kind::number,
                                     Kind::string, Kind::array, Kind::object};
    return kinds[value_.index()];
}

const JSONValue* JSONValue::operator[](std::string_view key) const {
    const Object* object = asObject();
    if (object == nullptr) return nullptr;
    // The map's transparent comparison finds the key without building a std::string. The pointer
    // returned below refers into this object and lasts only as long as the member does.
    auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
}

std::optional<JSONValue> JSONValue::decode(std::string_view text) {
    TreeBuilder builder;
    // The final true demands the end of the text after one value, so "1 2" is refused.
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                              nlohmann::json::input_format_t::json, true);
    if (!ok) return std::nullopt;
    return builder.result();
}

std::optional<std::string> JSONValue::encoded(Slashes slashes) const {
    std::string out;
    if (!encode(out, slashes)) return std::nullopt;
    return out;
}

bool JSONValue::encode(std::string& out, Slashes slashes) const {
    switch (kind()) {
        case Kind::null: out += "null"; return true;
        case Kind::boolean: out += *asBool() ? "true" : "false"; return true;
        case Kind::number: return appendNumber(out, *asNumber());
        case Kind::string: appendJSONString(out, *asString(), slashes); return true;
        case Kind::array: {
            out += '[';
            bool first = true;
            for (const JSONValue& element : *asArray()) {
                if (!first) out += ',';
                first = false;
                if (!element.encode(out, slashes)) return false;
            }
            out += ']';
            return true;
        }
        case Kind::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, value] : *asObject()) {
                if (!first) out += ',';
                first = false;
                appendJSONString(out, key, slashes);
                out += ':';
                if (!value.encode(out, slashes)) return false;
            }
            out += '}';
            return true;
        }
    }
    // The switch handles each kind and returns, so this only gives the function a value on its
    // last path.
    return false;
}

// Walks the text by UTF-8 sequences, so that a broken byte costs one replacement character and
// reading resumes at the next byte: a, 0xFF, b becomes a, U+FFFD, b.
void appendJSONString(std::string& out, std::string_view text, JSONValue::Slashes slashes) {
    out += '"';
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t length = utf8SequenceLength(text, index);
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
            ++index;
            continue;
        }
        // The characters that need an escape are all single bytes, so longer sequences are copied
        // whole.
        if (length == 1) {
            appendEscaped(out, static_cast<unsigned char>(text[index]), slashes);
        } else {
            out.append(text.substr(index, length));
        }
        index += length;
    }
    out += '"';
}

}  // namespace pelmox
