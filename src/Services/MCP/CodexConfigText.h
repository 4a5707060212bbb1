#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// The Pelmox table in the text of the Codex CLI's config.toml. Pure text work: no file access.
// Lines are split at line feeds; "trimmed" means without ASCII white space (space, tab, CR, LF,
// VT, FF) at both ends.
namespace CodexConfigText {

inline constexpr std::string_view tableHeader = "[mcp_servers.pelmox]";

// Some line, trimmed, is exactly the table header. A subtable ("[mcp_servers.pelmox.env]") or a
// header followed by a comment does not count.
bool hasPelmoxTable(std::string_view text);

// The two lines of the table, without a final line feed:
// [mcp_servers.pelmox]
// command = "<bridge path, TOML-escaped>"
std::string pelmoxTable(std::string_view bridgePath);

// `text` with the table appended: one blank line after non-empty text (a line feed first when
// the text does not end with one), then the table and a final line feed.
std::string withPelmoxTable(std::string_view text, std::string_view bridgePath);

// `text` without the first table: the header line and every line up to the next header ("[" at
// the start of a trimmed line, a subtable's included) or the end. No value when there is no
// table.
std::optional<std::string> withoutPelmoxTable(std::string_view text);

// The contents of a TOML basic string: backslash and double quote escaped, tab as \t, line
// feed and carriage return as \n and \r, every other control character as \uXXXX.
std::string tomlEscape(std::string_view text);

}  // namespace CodexConfigText
}  // namespace pelmox
