/*
 * Reads a configuration file's JSON into an ordered tree and prints it back with its numbers
 * spelled as before. The parser's events drive Builder, which puts each value into the tree as it
 * arrives and stores a number reported as floating point as its own text in a binary node. The
 * recursive write then copies those bytes out unquoted, so the two halves depend on the same
 * convention. Builder serves one parse and gives its result up once.
 */
#include "Services/MCP/ConfigJSONText.h"

#include "Platform/Files/BoundedJson.h"

#include <vector>

namespace pelmox::ConfigJSONText {
namespace {

// A number kept as written travels as a binary value of this subtype: no JSON text reads as
// binary, so nothing else can be mistaken for it.
constexpr std::uint8_t kNumberText = 0x4E;
// Counts containers open at once: the 512th still opens, the 513th stops the parse.
constexpr std::size_t kMaxDepth = 512;

class Builder : public nlohmann::json_sax<Json> {
public:
    // Moves the root out, so a second call would hand back a moved-from value.
    std::optional<Json> result() { return done_ ? std::optional(std::move(root_)) : std::nullopt; }
    const std::string& repeated() const { return repeated_; }

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    // The parser also sends integers too wide for 64 bits here, with the token as written. For
    // 1.50 the four characters are stored, and the double, which would lose the trailing zero, is
    // dropped.
    bool number_float(number_float_t, const string_t& text) override {
        return add(Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kNumberText));
    }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Where a value goes; the containers above it are not touched meanwhile, so their
    // addresses on the stack stay valid.
    Json* place(Json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            done_ = true;
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // A repeated member keeps its first place and its last value, as a reader of the file would.
        if (repeated_.empty() && parent.contains(key_)) repeated_ = key_;
        // With {"a":1,"b":2,"a":3} the third member finds the first one's slot, so the tree holds
        // a=3, then b=2, and repeated_ is "a".
        Json& member = parent[key_];
        member = std::move(value);
        return &member;
    }

    bool add(Json value) {
        place(std::move(value));
        return true;
    }

    bool open(Json container) {
        if (stack_.size() >= kMaxDepth) return false;
        stack_.push_back(place(std::move(container)));
        // Placing the root marks the document as done, but a container just opened is still
        // incomplete, so the mark is taken back until close empties the stack.
        done_ = false;
        return true;
    }

    bool close() {
        stack_.pop_back();
        done_ = stack_.empty();
        return true;
    }

    std::vector<Json*> stack_;
    Json root_;
    // One name is enough: a container is placed when it opens, before a name inside it overwrites
    // this one.
    std::string key_;
    std::string repeated_;
    bool done_ = false;
};

// The caller has already written what precedes the value on its line, so `indent` only places the
// closing bracket. For {"a":[1.50]} the name "a" is indented by 2, 1.50 by 4 and "]" by 2 again.
void write(std::string& out, const Json& value, std::size_t indent) {
    const std::string inner(indent + 2, ' ');
    switch (value.type()) {
        case Json::value_t::binary: {
            const auto& text = value.get_binary();
            out.append(text.begin(), text.end());
            return;
        }
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ",\n";
                first = false;
                // Dumping the name as a JSON string gives it its quotes and escapes.
                out += inner + Json(key).dump() + ": ";
                write(out, member, indent + 2);
            }
            out += "\n" + std::string(indent, ' ') + "}";
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ",\n";
                first = false;
                out += inner;
                write(out, element, indent + 2);
            }
            out += "\n" + std::string(indent, ' ') + "]";
            return;
        }
        default: out += value.dump(); return;
    }
}

}  // namespace

std::optional<Json> parseObject(std::string_view bytes, std::string* repeatedMember) {
    // Cleared before any return, so a refused text leaves no name from an earlier call.
    if (repeatedMember != nullptr) repeatedMember->clear();
    if (bytes.empty()) return Json::object();
    // Writing the document back recurses, so a deep one is refused before it is parsed.
    if (jsonNestsDeeperThan(bytes, jsonMaxDepth)) return std::nullopt;
    Builder builder;
    // The final true makes the parser refuse further text after the first value.
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder, Json::input_format_t::json, true)) return std::nullopt;
    auto document = builder.result();
    if (!document || !document->is_object()) return std::nullopt;
    if (repeatedMember != nullptr) *repeatedMember = builder.repeated();
    return document;
}

std::string pretty(const Json& document) {
    std::string out;
    write(out, document, 0);
    return out;
}

}  // namespace pelmox::ConfigJSONText
