#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// The Pelmox entry in the text of the Codex CLI's config.toml. The entry is found with a TOML
// parser, so every spelling counts ("[ mcp_servers . \"pelmox\" ]  # ours", an inline table, dotted
// keys), while the text is changed line by line, so the person's comments and layout stay.
// Every change is read back with the parser and kept only when the file then means what was
// meant: the entry added or gone, everything else the same. Pure text work: no file access.
namespace CodexConfigText {

inline constexpr std::string_view tableHeader = "[mcp_servers.pelmox]";

// Whether the text defines the server "pelmox" under "mcp_servers", in any form; a table that
// exists only because a subtable of it is defined ("[mcp_servers.pelmox.env]") does not count.
// No value when the text is not valid TOML.
std::optional<bool> hasPelmoxTable(std::string_view text);

// The two lines of the table, without a final line feed:
// [mcp_servers.pelmox]
// command = "<bridge path, TOML-escaped>"
std::string pelmoxTable(std::string_view bridgePath);

// `text` with the table appended: one blank line after non-empty text (a line feed first when
// the text does not end with one), then the table and a final line feed. No value when the
// result would not be the same configuration plus the server (an "mcp_servers" written as an
// inline table, say, cannot be extended by a table below it).
std::optional<std::string> withPelmoxTable(std::string_view text, std::string_view bridgePath);

// `text` without the entry: a table from its header to the next header (a subtable's included,
// which stays), or the lines of its key-value pairs. No value when there is no entry, the text
// is not valid TOML, or the entry shares a line with something else (another server in the
// same inline table).
std::optional<std::string> withoutPelmoxTable(std::string_view text);

// The contents of a TOML basic string: backslash and double quote escaped, tab as \t, line
// feed and carriage return as \n and \r, every other control character as \uXXXX.
std::string tomlEscape(std::string_view text);

}  // namespace CodexConfigText
}  // namespace pelmox
