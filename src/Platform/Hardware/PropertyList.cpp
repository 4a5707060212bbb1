/*
 * Reads an XML property list into a PropertyValue tree and writes such a tree back as XML. Reading
 * is recursive descent: a tag is taken, its name picks a branch, and containers call back for
 * their items, with the input position and nesting depth shared by these steps. Entities and CDATA
 * are resolved on the way, so strings in the tree hold plain text. A failure at one level comes
 * back as an empty optional and is passed up, so the caller gets the whole tree or nothing.
 * Writing walks the tree once and appends to a single string.
 */
#include "Platform/Hardware/PropertyList.h"

#include <array>
#include <cstdint>

#include "Platform/Values/Base64.h"
#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

// Bounds the recursion between value(), dictionary() and array(): 200 nested containers are read,
// and one more fails the parse unless it is self-closing.
constexpr int maxDepth = 200;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result points into the caller's buffer and must not outlive it. Text of whitespace alone
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The range of `code` decides the number of bytes: 0x20AC is below 0x10000, so it takes three, E2
// 82 AC. Relies on characterReference() having refused surrogates and anything above 0x10FFFF.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Takes what stands between "&#" and ";": both "65" and "x41" (4 * 16 + 1) give 65.
std::optional<std::uint32_t> characterReference(std::string_view digits) {
    int base = 10;
    if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
        base = 16;
        digits.remove_prefix(1);
    }
    // Eight digits are at most 0xFFFFFFFF, which just fits 32 bits, so the loop below cannot
    // overflow. Longer runs are refused even if they are only leading zeros.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t code = 0;
    for (char c : digits) {
        // Stays -1 for a character outside the base, such as 'A' in a decimal reference, which
        // then fails.
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        code = code * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    }
    // Surrogate halves and values past 0x10FFFF have no valid UTF-8 form, and zero is not an XML
    // character.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return code;
}

// Appends `raw` with its entity and character references replaced; false on a bad reference.
bool decodeText(std::string_view raw, std::string& out) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> named{
        {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}}};
    while (!raw.empty()) {
        const auto amp = raw.find('&');
        // Without another '&', `amp` is npos and this appends the whole remainder before the
        // return.
        out.append(raw.substr(0, amp));
        if (amp == std::string_view::npos) return true;
        raw.remove_prefix(amp + 1);
        const auto semicolon = raw.find(';');
        if (semicolon == std::string_view::npos) return false;
        const std::string_view entity = raw.substr(0, semicolon);
        // The reference leaves the input before its replacement is appended, so the result is not
        // decoded again: "&amp;lt;" becomes "&lt;" and not "<".
        raw.remove_prefix(semicolon + 1);
        if (!entity.empty() && entity.front() == '#') {
            auto code = characterReference(entity.substr(1));
            if (!code) return false;
            appendUtf8(out, *code);
            continue;
        }
        bool known = false;
        for (const auto& [name, c] : named) {
            if (entity == name) {
                out += c;
                known = true;
            }
        }
        if (!known) return false;
    }
    return true;
}

// Attributes are skipped, not kept. At most one of the two flags is set, since readTag() looks for
// a trailing slash only on tags that are not closing.
struct Tag {
    std::string name;
    bool closing = false;
    bool selfClosing = false;
};

// Good for one document() call: a failed step may leave the position mid-input and the depth
// raised. Holds only a view, so the text must outlive the parser.
class Parser {
  public:
    explicit Parser(std::string_view in) : in_(in) {}

    // Accepts exactly one value between <plist> and </plist>. An empty <plist></plist> fails,
    // because the closing tag is then handed to value().
    std::optional<PropertyValue> document() {
        skipMisc();
        auto plist = readTag();
        if (!plist || plist->name != "plist" || plist->closing || plist->selfClosing)
            return std::nullopt;
        skipMisc();
        auto open = readTag();
        if (!open) return std::nullopt;
        auto root = value(*open);
        if (!root) return std::nullopt;
        skipMisc();
        auto close = readTag();
        if (!close || close->name != "plist" || !close->closing) return std::nullopt;
        skipMisc();
        // Refuses anything after </plist>, including an unterminated comment, for which skipMisc()
        // leaves the position one past the end.
        if (pos_ != in_.size()) return std::nullopt;
        return root;
    }

  private:
    bool startsWith(std::string_view prefix) const { return in_.substr(pos_).starts_with(prefix); }

    // Leaves the position alone when the terminator is not found, so the caller decides how to
    // fail.
    bool skipPast(std::string_view terminator) {
        const auto end = in_.find(terminator, pos_);
        if (end == std::string_view::npos) return false;
        pos_ = end + terminator.size();
        return true;
    }

    // Whitespace, comments, the XML declaration and the document type.
    void skipMisc() {
        while (pos_ < in_.size()) {
            if (isSpace(in_[pos_])) {
                ++pos_;
            } else if (startsWith("<!--")) {
                // One past the end, not at it: the loop stops, readTag() finds no tag, and
                // document() cannot mistake the input for fully consumed.
                if (!skipPast("-->")) pos_ = in_.size() + 1;
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) pos_ = in_.size() + 1;
            } else if (startsWith("<!DOCTYPE")) {
                if (!skipPast(">")) pos_ = in_.size() + 1;
            } else {
                return;
            }
        }
    }

    // Moves the position only on success. For <plist version="1.0"> the name stops at the space
    // and the attribute is passed over.
    std::optional<Tag> readTag() {
        if (pos_ >= in_.size() || in_[pos_] != '<') return std::nullopt;
        Tag tag;
        std::size_t i = pos_ + 1;
        if (i < in_.size() && in_[i] == '/') {
            tag.closing = true;
            ++i;
        }
        const std::size_t nameStart = i;
        while (i < in_.size() && !isSpace(in_[i]) && in_[i] != '/' && in_[i] != '>') ++i;
        tag.name = std::string(in_.substr(nameStart, i - nameStart));
        char quote = 0;
        // A '>' inside a quoted attribute value does not end the tag.
        for (; i < in_.size(); ++i) {
            const char c = in_[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= in_.size() || tag.name.empty()) return std::nullopt;
        // In <true/> the name ended at the slash, and the scan then stopped at '>', so the slash
        // is the character just before `i`.
        tag.selfClosing = !tag.closing && in_[i - 1] == '/';
        pos_ = i + 1;
        return tag;
    }

    // The decoded text up to the closing tag of `name`, which is consumed.
    std::optional<std::string> text(std::string_view name) {
        std::string out;
        while (pos_ < in_.size()) {
            const auto lt = in_.find('<', pos_);
            if (lt == std::string_view::npos) return std::nullopt;
            if (!decodeText(in_.substr(pos_, lt - pos_), out)) return std::nullopt;
            pos_ = lt;
            if (startsWith("<![CDATA[")) {
                const auto end = in_.find("]]>", pos_);
                if (end == std::string_view::npos) return std::nullopt;
                // CDATA is taken as it stands, without decoding references. The opening mark is 9
                // characters long: for <![CDATA[a&b]]> at position 0, `end` is 12, so 3 characters
                // are copied and reading goes on at 15.
                out.append(in_.substr(pos_ + 9, end - pos_ - 9));
                pos_ = end + 3;
                continue;
            }
            if (startsWith("<!--")) {
                // A comment does not end the text: "a<!-- x -->b" gives "ab".
                if (!skipPast("-->")) return std::nullopt;
                continue;
            }
            auto close = readTag();
            // Any other tag here fails the parse, so scalar elements and keys cannot hold nested
            // elements.
            if (!close || !close->closing || close->name != name) return std::nullopt;
            return out;
        }
        return std::nullopt;
    }

    // Expects the opening tag to be consumed already, and on success consumes the rest of the
    // element. Containers and flags handle their own content; the other kinds share the text read
    // below.
    std::optional<PropertyValue> value(const Tag& tag) {
        if (tag.closing) return std::nullopt;
        if (tag.name == "dict") return dictionary(tag);
        if (tag.name == "array") return array(tag);
        if (tag.name == "true" || tag.name == "false") {
            // <true></true> counts as <true/>, with nothing but whitespace or comments between the
            // tags.
            if (!tag.selfClosing) {
                auto inner = text(tag.name);
                if (!inner || !trimmed(*inner).empty()) return std::nullopt;
            }
            return PropertyValue(tag.name == "true");
        }
        std::string content;
        if (!tag.selfClosing) {
            auto inner = text(tag.name);
            if (!inner) return std::nullopt;
            content = std::move(*inner);
        }
        // Strings keep their surrounding whitespace, unlike numbers. A date has no kind of its
        // own, so it is written back as a <string>.
        if (tag.name == "string" || tag.name == "date") return PropertyValue(std::move(content));
        if (tag.name == "integer") {
            auto number = parseInt64(trimmed(content));
            if (!number) return std::nullopt;
            return PropertyValue(*number);
        }
        if (tag.name == "real") {
            auto number = parseDouble(trimmed(content));
            if (!number) return std::nullopt;
            return PropertyValue(*number);
        }
        if (tag.name == "data") {
            auto bytes = base64Decoded(content);
            if (!bytes) return std::nullopt;
            return PropertyValue(std::move(*bytes));
        }
        // An unknown element fails the whole parse; it is not skipped.
        return std::nullopt;
    }

    std::optional<PropertyValue> dictionary(const Tag& tag) {
        PropertyDictionary dict;
        if (tag.selfClosing) return PropertyValue(std::move(dict));
        // The failing returns from here on leave the depth raised, which is of no effect because
        // the failure travels up and ends the parse.
        if (++depth_ > maxDepth) return std::nullopt;
        while (true) {
            skipMisc();
            auto next = readTag();
            if (!next) return std::nullopt;
            if (next->closing) {
                if (next->name != "dict") return std::nullopt;
                break;
            }
            if (next->name != "key") return std::nullopt;
            std::string key;
            if (!next->selfClosing) {
                auto keyText = text("key");
                if (!keyText) return std::nullopt;
                key = std::move(*keyText);
            }
            skipMisc();
            auto valueTag = readTag();
            // A key without a value meets </dict> here, and value() refuses a closing tag.
            if (!valueTag) return std::nullopt;
            auto item = value(*valueTag);
            if (!item) return std::nullopt;
            // When a key is repeated, the last value wins.
            dict.insert_or_assign(std::move(key), std::move(*item));
        }
        --depth_;
        return PropertyValue(std::move(dict));
    }

    std::optional<PropertyValue> array(const Tag& tag) {
        PropertyArray list;
        if (tag.selfClosing) return PropertyValue(std::move(list));
        if (++depth_ > maxDepth) return std::nullopt;
        while (true) {
            skipMisc();
            auto next = readTag();
            if (!next) return std::nullopt;
            // Items are told from the end of the list by the closing flag alone, so </array> must
            // be checked before value() is called.
            if (next->closing) {
                if (next->name != "array") return std::nullopt;
                break;
            }
            auto item = value(*next);
            if (!item) return std::nullopt;
            list.push_back(std::move(*item));
        }
        --depth_;
        return PropertyValue(std::move(list));
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// Quotes can stay as they are because the text goes between tags, not into attributes. Going byte
// by byte suits UTF-8, whose multi-byte sequences contain no ASCII bytes.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += c;
        }
    }
}

// The accessors do not convert, so at most one branch matches and their order does not matter: a
// double 1.0 becomes <real>, not <integer>.
void write(std::string& out, const PropertyValue& value, int indent) {
    const std::string pad(static_cast<std::size_t>(indent), '\t');
    out += pad;
    if (auto i = value.integer()) {
        out += "<integer>" + std::to_string(*i) + "</integer>\n";
    } else if (auto b = value.boolean()) {
        out += *b ? "<true/>\n" : "<false/>\n";
    } else if (auto d = value.real()) {
        out += "<real>" + formatShortest(*d) + "</real>\n";
    } else if (const auto* s = value.string()) {
        out += "<string>";
        appendEscaped(out, *s);
        out += "</string>\n";
    } else if (const auto* bytes = value.bytes()) {
        out += "<data>" + base64Encoded(*bytes) + "</data>\n";
    } else if (const auto* list = value.array()) {
        out += "<array>\n";
        // Each item writes its own indentation and line end, so nothing is added between items.
        for (const auto& item : *list) write(out, item, indent + 1);
        out += pad + "</array>\n";
    } else if (const auto* dict = value.dictionary()) {
        out += "<dict>\n";
        for (const auto& [key, item] : *dict) {
            out += pad + "\t<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            write(out, item, indent + 1);
        }
        out += pad + "</dict>\n";
    }
}

}  // namespace

// The result owns its strings and bytes, so `xml` may go away afterwards.
std::optional<PropertyValue> parsePropertyListXml(std::string_view xml) {
    return Parser(xml).document();
}

std::string propertyListXml(const PropertyValue& value) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n";
    write(out, value, 0);
    out += "</plist>\n";
    return out;
}

}  // namespace pelmox
