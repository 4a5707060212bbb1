#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>

class QCommandLineParser;

namespace pelmox {

// The Qt programs' command line by the rules every program follows (see CommandLine): adds
// -h/--help and --version to `parser`, parses argv without a QCoreApplication (so that help and
// errors need no display), prints `usage` on `out` for --help and the version for --version
// (exit status 0), and the problem and `usage` on `err` for an unknown option or a missing value
// (exitUsageError). Nothing when the program goes on; the parser then holds the rest.
std::optional<int> parseQtCommandLine(QCommandLineParser& parser, std::string_view program, std::string_view usage,
                                      int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace pelmox
