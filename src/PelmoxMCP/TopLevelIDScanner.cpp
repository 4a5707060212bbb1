/*
 * Walks JSON text one character at a time as a state machine and keeps the raw text of the
 * top-level id value. Its state lives in members between calls, so the text may be split anywhere,
 * even inside an escape. A finished key sets a flag that decides whether the following value is
 * stored or merely passed over.
 */
#include "PelmoxMCP/TopLevelIDScanner.h"

#include <nlohmann/json.hpp>

namespace pelmox {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Long enough for "id" written with escapes ("\u0069\u0064"); longer names are not it.
constexpr std::size_t maxKeyBytes = 16;

// The plain spelling is compared directly; a name is decoded as a JSON string only when it holds a
// backslash.
bool namesID(const std::string& raw, bool tooLong) {
    if (tooLong) return false;
    if (raw == "id") return true;
    if (raw.find('\\') == std::string::npos) return false;
    const auto decoded = nlohmann::json::parse("\"" + raw + "\"", nullptr, false);
    return decoded.is_string() && decoded.get<std::string>() == "id";
}

}  // namespace

void TopLevelIDScanner::feed(std::string_view text) {
    for (const char c : text) {
        if (state_ == State::done) return;
        step(c);
    }
}

std::optional<std::string> TopLevelIDScanner::idText() const {
    // A number or literal that the text ends in is complete there.
    if (state_ == State::scalar && keyIsID_) return valueTooLong_ ? "null" : value_;
    return id_;
}

void TopLevelIDScanner::keep(char c) {
    if (!keyIsID_ || valueTooLong_) return;
    if (value_.size() >= maxIDBytes) {
        valueTooLong_ = true;
        return;
    }
    value_ += c;
}

// Called for each character inside a string. A backslash marks the next character as escaped, so
// in "a\"b" the inner quote does not end the string.
bool TopLevelIDScanner::endsString(char c) {
    if (escaped_) {
        escaped_ = false;
        return false;
    }
    if (c == '\\') escaped_ = true;
    return c == '"';
}

void TopLevelIDScanner::step(char c) {
    switch (state_) {
        case State::start:
            if (c == '{') state_ = State::members;
            else if (!isSpace(c)) state_ = State::done;  // an array (a batch) or no JSON at all
            return;
        case State::members: return inMembers(c);
        case State::key:
            if (endsString(c)) {
                // The key stops growing at 17 bytes, one past the limit, and that extra byte is
                // what marks it as too long.
                keyIsID_ = namesID(key_, key_.size() > maxKeyBytes);
                state_ = State::members;
            } else if (key_.size() <= maxKeyBytes) {
                key_ += c;
            }
            return;
        case State::value: return inValue(c);
        case State::scalar:
            if (c == ',' || c == '}' || isSpace(c)) {
                if (keyIsID_) id_ = valueTooLong_ ? "null" : value_;
                keyIsID_ = false;
                state_ = State::members;
                // The character that ends a scalar belongs to the object around it and must be
                // handled again: in {"id":7} the brace ends the 7 and also the object.
                inMembers(c);
                return;
            }
            keep(c);
            return;
        case State::string:
            // Kept before the end test so that the stored text includes the closing quote, as JSON
            // needs it.
            keep(c);
            if (endsString(c)) {
                if (keyIsID_) id_ = valueTooLong_ ? "null" : value_;
                keyIsID_ = false;
                state_ = State::members;
            }
            return;
        case State::nested:
            if (c == '"') {
                state_ = State::nestedString;
            } else if (c == '{' || c == '[') {
                ++depth_;
            } else if ((c == '}' || c == ']') && --depth_ == 0) {
                state_ = State::members;
            }
            return;
        case State::nestedString:
            if (endsString(c)) state_ = State::nested;
            return;
        case State::done: return;
    }
}

// Commas and white space fall through without effect.
void TopLevelIDScanner::inMembers(char c) {
    if (c == '"') {
        key_.clear();
        escaped_ = false;
        state_ = State::key;
    } else if (c == ':') {
        state_ = State::value;
    } else if (c == '}') {
        state_ = State::done;
    }
}

void TopLevelIDScanner::inValue(char c) {
    if (isSpace(c)) return;
    value_.clear();
    valueTooLong_ = false;
    if (c == '{' || c == '[') {
        if (keyIsID_) id_ = "null";
        keyIsID_ = false;
        depth_ = 1;
        state_ = State::nested;
        return;
    }
    escaped_ = false;
    state_ = c == '"' ? State::string : State::scalar;
    keep(c);
}

}  // namespace pelmox
