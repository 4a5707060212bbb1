#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "PelmoxMCP/ForwardOutcome.h"

namespace pelmox {

// The JSON-RPC lines the bridge writes of its own, and the choice of what to write for a
// relayed line. Pure functions; `line` is one trimmed input line in valid UTF-8.

// True when the line parses as JSON, its top level is an object and it has an "id" member,
// whatever that member's value (null included).
bool inboundHasID(std::string_view line);

// The JSON text to put in the "id" member of an error line: a number as its JSON number text,
// a string as a JSON string (quotes, backslashes and control characters escaped, everything else
// copied), and "null" for any other id, a missing id or a line that is not a JSON object.
std::string extractIDLiteral(std::string_view line);

// Error line for a relay that got no reply at all: it names the MCP Server switch of Pelmox's
// settings and, for a Pelmox without a display, the user default behind it in `settingsFile`
// (Pelmox's defaults file).
std::string connectionErrorResponse(std::string_view line, const std::filesystem::path& settingsFile);

// Error line for a failed reply without a body; 401 has its own text, which says that no token
// was written when the request went without one.
std::string httpErrorResponse(std::string_view line, std::int64_t status, bool sentWithoutToken = false);

// A line too long for the endpoint is not posted; it is answered as the endpoint answers a
// message over its size limit, with status 413. `idText` is the JSON text of the line's
// top-level id as TopLevelIDScanner found it while the line was read away: the error line when
// there is one, silence otherwise.
inline constexpr std::int64_t kPayloadTooLarge = 413;
std::optional<std::string> overlongLineResponse(const std::optional<std::string>& idText);

// A JSON object without an "id" member: a message that must never be answered.
bool isNotification(std::string_view line);

// What to write for `line` after `outcome` (without the line feed); no value means silence.
// When nothing answered, a notification is left unanswered and anything else gets the
// connection error line (naming `settingsFile`).
std::optional<std::string> answerFor(std::string_view line, const ForwardOutcome& outcome,
                                     const std::filesystem::path& settingsFile);

}  // namespace pelmox
