#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox {

// The exit status of a usage error, the same for every program.
inline constexpr int exitUsageError = 2;

// "<program> <version>", what --version prints.
std::string versionLine(std::string_view program);

// The command line of a program without Qt, by one set of rules: options are `--name`,
// `--name VALUE` or `--name=VALUE`; `--help` (or `-h`) anywhere before `--` prints the usage on
// standard output and `--version` the version, both ending the program with status 0, whatever
// else the line holds; otherwise an unknown option, a missing
// value or a value given to a flag prints the problem and the usage on standard error and ends
// it with exitUsageError. Every other word, and every word after `--`, is positional.
class CommandLine {
public:
    struct Option {
        std::string name;  // without the leading dashes
        bool takesValue = false;
    };

    // `usage` is the whole help text, its first line the synopsis ("usage: ...").
    CommandLine(std::string program, std::string usage, std::vector<Option> options);

    // Reads `arguments` (argv without the program's name). Returns the exit status when the
    // program should end at once, having printed what it says above; nothing to go on.
    std::optional<int> parse(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

    bool has(std::string_view name) const;
    // The value given last to the option `name`.
    std::optional<std::string> value(std::string_view name) const;
    const std::vector<std::string>& positional() const { return positional_; }
    // What the last usage error said, for a caller that reports it itself.
    const std::string& problem() const { return problem_; }

    // For a program that parses the rest itself: answers --help (or -h) with `usage` and
    // --version on `out` and returns 0 when one of them comes before any `--`; nothing otherwise.
    static std::optional<int> answerHelpOrVersion(const std::vector<std::string>& arguments, std::string_view program,
                                                  std::string_view usage, std::ostream& out);

    // For a problem the program finds in what was parsed: "<program>: <problem>" and the usage
    // on `err`; returns exitUsageError.
    int usageError(std::string_view problem, std::ostream& err) const;

private:
    const Option* find(std::string_view name) const;

    std::string program_;
    std::string usage_;
    std::vector<Option> options_;
    std::vector<std::pair<std::string, std::string>> given_;
    std::vector<std::string> positional_;
    mutable std::string problem_;
};

}  // namespace pelmox
