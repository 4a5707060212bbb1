#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// Finds the "id" member of a top-level JSON object in text fed piece by piece, holding only a
// few bytes of it: the bridge answers a line too long to post with the id the client gave, and
// clients (the official SDK among them) write "id" after their params. It follows strings and
// nesting only as far as needed to tell the top-level members apart; it does not check that
// the text is valid JSON.
class TopLevelIDScanner {
public:
    // An id longer than this (a huge string) is answered as null rather than held.
    static constexpr std::size_t maxIDBytes = 4096;

    void feed(std::string_view text);

    // The JSON text of the value of the top-level "id" member, as the client wrote it, or
    // "null" for an array or object value and one too long to hold. No value when the text (so
    // far) is not an object or has no such member. A later "id" member replaces an earlier one,
    // as the endpoint's reader does.
    std::optional<std::string> idText() const;

private:
    enum class State {
        start,        // before the first character that is not white space
        members,      // inside the top-level object, between tokens
        key,          // inside a top-level member name
        value,        // after a top-level ':' and before the value
        scalar,       // inside a top-level number or literal (true, false, null)
        string,       // inside a top-level string value
        nested,       // inside a top-level array or object value
        nestedString, // inside a string within a nested value
        done,         // not an object, or the object has ended
    };

    void step(char c);
    void inMembers(char c);
    void inValue(char c);
    // Appends to the id value while it is being read and short enough.
    void keep(char c);
    bool endsString(char c);  // handles escapes; true at the closing quote

    State state_ = State::start;
    bool escaped_ = false;
    std::size_t depth_ = 0;  // of a nested value
    std::string key_;        // the member name being read, while it is short enough to be "id"
    bool keyIsID_ = false;   // the member whose value comes next is "id"
    std::string value_;      // the id value being read
    bool valueTooLong_ = false;
    std::optional<std::string> id_;
};

}  // namespace pelmox
