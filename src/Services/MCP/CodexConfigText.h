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

// `text` with the table appended: one blank line after non-empty text (a line end first when
// the text does not end with one), then the table and a final line end, each line end
// `lineEnd` ("\n" or "\r\n", as the file has them). No value when the result would not be the
// same configuration plus the server (an "mcp_servers" written as an inline table, say, cannot
// be extended by a table below it).
std::optional<std::string> withPelmoxTable(std::string_view text, std::string_view bridgePath,
                                           std::string_view lineEnd = "\n");

// `text` without the entry and everything below it ("[mcp_servers.pelmox.env]" too, wherever it
// stands; a subtable left alone would be a server without a command). A table written with its
// own header goes from the header to its last key-value line, with the blank lines after it;
// comment lines after its last key-value line stay, as they may belong to what follows. An entry
// written as dotted keys or an inline table goes line by line. Every other line is kept byte for
// byte, line ends included. No value when nothing of the entry is there, the text is not valid
// TOML, or the entry shares a line with something else (another server in the same inline
// table).
std::optional<std::string> withoutPelmoxTable(std::string_view text);

// The contents of a TOML basic string: backslash and double quote escaped, tab as \t, line
// feed and carriage return as \n and \r, every other control character as \uXXXX.
std::string tomlEscape(std::string_view text);

}  // namespace CodexConfigText
}  // namespace pelmox
