/*
 * Splits a program's arguments into named options and positional words. parse makes a separate
 * first pass for help and version, then reads from left to right, looking each option up in
 * options_ and filling given_ and positional_, which has, value and positional read afterwards.
 * Usage errors go through usageError, which records the problem and prints it.
 */
#include "Platform/System/CommandLine.h"

#include <algorithm>
#include <ostream>

#include "PelmoxVersion.h"

namespace pelmox {

std::string versionLine(std::string_view program) {
    return std::string(program) + " " + PELMOX_PROJECT_VERSION;
}

CommandLine::CommandLine(std::string program, std::string usage, std::vector<Option> options)
    : program_(std::move(program)), usage_(std::move(usage)), options_(std::move(options)) {
    // Ends the usage with a newline so that an error message closes its last line; an empty usage
    // stays empty.
    if (!usage_.empty() && usage_.back() != '\n') usage_ += '\n';
}

const CommandLine::Option* CommandLine::find(std::string_view name) const {
    const auto found = std::find_if(options_.begin(), options_.end(), [name](const Option& o) { return o.name == name; });
    return found == options_.end() ? nullptr : &*found;
}

std::optional<int> CommandLine::parse(const std::vector<std::string>& arguments, std::ostream& out,
                                      std::ostream& err) {
    // Clearing first lets one object parse again without keeping earlier results. After an error,
    // given_ and positional_ hold what was read before it.
    given_.clear();
    positional_.clear();
    problem_.clear();
    if (const auto exit = answerHelpOrVersion(arguments, program_, usage_, out)) return exit;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--") {
            positional_.insert(positional_.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               arguments.end());
            break;
        }
        // A lone "-" is positional, by the usual convention that it names standard input or
        // output.
        if (!word.starts_with("-") || word == "-") {
            positional_.push_back(word);
            continue;
        }
        if (!word.starts_with("--")) return usageError("unknown option " + word, err);
        const auto equals = word.find('=');
        // In "--name=VALUE" the sign is at index 6, so 4 characters from index 2 give "name". Only
        // the first sign splits: "--name=a=b" has the value "a=b", and "--name=" an empty one.
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const Option* option = find(name);
        if (option == nullptr) return usageError("unknown option --" + name, err);
        if (!option->takesValue) {
            if (equals != std::string::npos) return usageError("--" + name + " takes no value", err);
            given_.emplace_back(name, std::string());
        } else if (equals != std::string::npos) {
            given_.emplace_back(name, word.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            // Takes the next word whatever it looks like, so "--name -5" gives "-5"; advancing i
            // keeps that word from being read again as an option.
            given_.emplace_back(name, arguments[++i]);
        } else {
            return usageError("--" + name + " needs a value", err);
        }
    }
    return std::nullopt;
}

std::optional<int> CommandLine::answerHelpOrVersion(const std::vector<std::string>& arguments,
                                                    std::string_view program, std::string_view usage,
                                                    std::ostream& out) {
    // The first match decides: "--version --help" prints just the version. Option definitions are
    // not consulted, so a "--help" placed as another option's value counts too.
    for (const auto& word : arguments) {
        if (word == "--") break;
        if (word == "--help" || word == "-h") {
            out << usage;
            if (!usage.empty() && usage.back() != '\n') out << '\n';
        } else if (word == "--version") {
            out << versionLine(program) << '\n';
        } else {
            continue;
        }
        out.flush();
        return 0;
    }
    return std::nullopt;
}

bool CommandLine::has(std::string_view name) const {
    return std::any_of(given_.begin(), given_.end(), [name](const auto& entry) { return entry.first == name; });
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
    // Searches from the back so that a repeated option yields its last value: "--name 1 --name 2"
    // gives "2". A given flag yields an empty string, an absent option no value.
    for (auto entry = given_.rbegin(); entry != given_.rend(); ++entry) {
        if (entry->first == name) return entry->second;
    }
    return std::nullopt;
}

int CommandLine::usageError(std::string_view problem, std::ostream& err) const {
    // problem_ is mutable so that this const method can record the text for problem().
    problem_ = problem;
    err << program_ << ": " << problem << '\n' << usage_;
    err.flush();
    return exitUsageError;
}

}  // namespace pelmox
