#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// The loopback address the bridge posts every message to.
struct EndpointURL {
    std::string text;         // the URL as written, e.g. "http://127.0.0.1:8473/mcp"
    std::uint16_t port = 80;  // the URL's port; 80 when it names none
    std::string target;       // HTTP request target: the path ("/" when empty) and any query

    // "http://127.0.0.1:8473/mcp", used whenever the endpoint file gives nothing usable.
    static EndpointURL defaultEndpoint();

    // Accepts exactly "http://127.0.0.1" (scheme and host compared as written), an optional
    // port of at most 65535 and a path, query and fragment made only of the characters RFC 3986
    // allows there, so nothing read from the file can reach the request line unescaped. A user
    // part before "@" is allowed and ignored. Anything else gives no value.
    static std::optional<EndpointURL> parse(std::string_view text);

    bool operator==(const EndpointURL&) const = default;
};

}  // namespace pelmox
