// Request recognition and the pure checks of MCPHTTPTransport.

#include <algorithm>

#include "Platform/Values/UTF8.h"
#include "Services/MCP/MCPHTTPTransport.h"

namespace pelmox {
namespace {

using ParseResult = MCPHTTPTransport::ParseResult;
using Kind = ParseResult::Kind;

ParseResult refusal(Kind kind) {
    ParseResult result;
    result.kind = kind;
    return result;
}

constexpr std::string_view spaceAndTab = " \t";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(spaceAndTab);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(spaceAndTab);
    return text.substr(first, last - first + 1);
}

// ASCII only: the words compared here are ASCII, and a locale must not change the result.
std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string uppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// An optional sign, then ASCII digits, within 0...maxRequestBytes.
std::optional<std::size_t> contentLength(std::string_view value) {
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty()) return std::nullopt;
    std::size_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::size_t>(c - '0');
        if (number > MCPHTTPTransport::maxRequestBytes) return std::nullopt;
    }
    if (negative && number != 0) return std::nullopt;
    return number;
}

std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        const auto piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (keepEmpty || !piece.empty()) pieces.push_back(piece);
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

struct Head {
    std::string method;
    std::string path;
    std::optional<std::string> contentType;
    std::optional<std::size_t> contentLength;
    bool chunked = false;
    std::optional<std::string> host;
    bool originSeen = false;
    std::optional<std::string> authorization;
    std::optional<std::string> tokenHeader;
};

// Applies one header line; false when it makes the request malformed.
bool readHeaderLine(std::string_view line, Head& head) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string name = lowercased(trimmed(line.substr(0, colon)));
    const std::string value(trimmed(line.substr(colon + 1)));
    if (name == "content-type") {
        head.contentType = value;
    } else if (name == "content-length") {
        head.contentLength = contentLength(value);
        if (!head.contentLength) return false;
    } else if (name == "transfer-encoding") {
        if (lowercased(value).find("chunked") != std::string::npos) head.chunked = true;
    } else if (name == "host") {
        head.host = value;
    } else if (name == "origin") {
        head.originSeen = true;
    } else if (name == "authorization") {
        head.authorization = value;
    } else if (name == "x-pelmox-mcp-token") {
        head.tokenHeader = value;
    }
    return true;
}

// Reads the request line and the header lines; no value for malformed framing.
std::optional<Head> readHead(std::string_view headText) {
    if (!isValidUTF8(headText)) return std::nullopt;
    std::string normalized;
    normalized.reserve(headText.size());
    for (std::size_t i = 0; i < headText.size(); ++i) {
        if (headText[i] == '\r' && i + 1 < headText.size() && headText[i + 1] == '\n') continue;
        normalized += headText[i];
    }
    const auto lines = split(normalized, '\n', true);

    // At most three parts at single spaces; the protocol version is not looked at.
    const std::string_view requestLine = lines.front();
    const auto firstSpace = requestLine.find(' ');
    if (firstSpace == std::string_view::npos) return std::nullopt;
    const std::string_view rest = requestLine.substr(firstSpace + 1);
    Head head;
    head.method = uppercased(requestLine.substr(0, firstSpace));
    head.path = std::string(rest.substr(0, rest.find(' ')));

    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!readHeaderLine(lines[i], head)) return std::nullopt;
    }
    return head;
}

bool isAuthorized(const Head& head, const std::optional<std::string>& requiredToken) {
    // Without a token in force nobody is let in.
    if (!requiredToken || requiredToken->empty()) return false;
    // A bearer token, when present, is the only candidate.
    std::optional<std::string> candidate = MCPHTTPTransport::bearerToken(head.authorization);
    if (!candidate) candidate = head.tokenHeader;
    return candidate && MCPHTTPTransport::constantTimeEquals(*candidate, *requiredToken);
}

}  // namespace

MCPHTTPTransport::ParseResult MCPHTTPTransport::parse(std::string_view buffer,
                                                      const std::optional<std::string>& requiredToken) {
    const auto headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return {};

    const auto head = readHead(buffer.substr(0, headEnd));
    if (!head) return refusal(Kind::badRequest);
    if (head->originSeen || !isLoopbackHost(head->host)) return refusal(Kind::forbidden);
    if (!isAuthorized(*head, requiredToken)) return refusal(Kind::unauthorized);
    if (head->chunked) return refusal(Kind::badRequest);

    const std::string_view available = buffer.substr(headEnd + 4);
    if (head->contentLength && *head->contentLength > available.size()) return {};
    const std::string_view body = head->contentLength ? available.substr(0, *head->contentLength) : available;
    return {Kind::request, head->method, head->path, std::string(body), head->contentType};
}

bool MCPHTTPTransport::isLoopbackHost(std::optional<std::string_view> host) {
    if (!host || host->empty()) return true;
    std::string_view candidate = *host;
    if (candidate.front() == '[') {
        candidate.remove_prefix(1);
        candidate = candidate.substr(0, candidate.find(']'));
    } else if (std::count(candidate.begin(), candidate.end(), ':') <= 1) {
        // A name or IPv4 address, perhaps with a port.
        const auto pieces = split(candidate, ':', false);
        if (!pieces.empty()) candidate = pieces.front();
    }
    const std::string lower = lowercased(candidate);
    return lower == "127.0.0.1" || lower == "localhost" || lower == "::1";
}

std::optional<std::string> MCPHTTPTransport::bearerToken(std::optional<std::string_view> authorization) {
    if (!authorization) return std::nullopt;
    const std::string_view value = trimmed(*authorization);
    if (value.size() <= 7 || lowercased(value.substr(0, 7)) != "bearer ") return std::nullopt;
    return std::string(trimmed(value.substr(7)));
}

bool MCPHTTPTransport::constantTimeEquals(std::string_view a, std::string_view b) {
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const auto left = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
        const auto right = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        difference |= left ^ right;
    }
    return difference == 0;
}

bool MCPHTTPTransport::isAcceptableContentType(std::optional<std::string_view> contentType) {
    if (!contentType || contentType->empty()) return true;
    const auto pieces = split(*contentType, ';', false);
    const std::string_view mediaType = pieces.empty() ? std::string_view() : pieces.front();
    return lowercased(trimmed(mediaType)) == "application/json";
}

std::string MCPHTTPTransport::effectivePath(std::string_view path) {
    const auto pieces = split(path, '?', false);
    return pieces.empty() ? std::string() : std::string(pieces.front());
}

std::string MCPHTTPTransport::replyBytes(std::string_view status, std::map<std::string, std::string> headers,
                                         std::string_view body) {
    headers["Content-Length"] = std::to_string(body.size());
    headers["Connection"] = "close";
    std::string out = "HTTP/1.1 ";
    out += status;
    out += "\r\n";
    for (const auto& [name, value] : headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += "\r\n";
    out += body;
    return out;
}

}  // namespace pelmox
