/*
 * Looks a process name up in a fixed table and, only on a miss, tries to split it at " Helper"; a
 * name that neither step recognises comes back as it was. An exact entry therefore wins over the
 * helper pattern. Nothing is changed after the table is built, so calls share no mutable state.
 */
#include "Services/Attribution/ProcessDisplayName.h"

#include <unordered_map>

namespace pelmox {
namespace {

constexpr std::string_view kDash = " \u2014 ";

const std::unordered_map<std::string_view, std::string_view>& exactLabels() {
    // Built once, on first use, which C++ makes thread-safe for a local static. Keys and values
    // are views of string literals, so they stay valid for the whole run.
    static const std::unordered_map<std::string_view, std::string_view> labels{
        {"WindowServer", "macOS WindowServer"},
        {"swift-frontend", "Swift Compiler"},
        {"swift-driver", "Swift Compiler"},
        {"clang", "C/C++ Compiler (clang)"},
        {"cc1", "C Compiler (cc1)"},
        {"rustc", "Rust Compiler"},
        {"ld", "Linker"},
        {"com.apple.WebKit.WebContent", "WebKit \u2014 Web Content"},
        {"com.apple.WebKit.GPU", "WebKit \u2014 GPU"},
        {"com.apple.WebKit.Networking", "WebKit \u2014 Networking"},
        {"com.apple.audio.SandboxHelper", "Audio Sandbox Helper"},
        {"mdworker_shared", "Spotlight Indexer"},
        {"mds_stores", "Spotlight Store"},
        {"coreaudiod", "Core Audio"},
        {"bluetoothd", "Bluetooth Daemon"},
        {"claude", "Claude Code"},
        {"ollama", "Ollama"},
    };
    return labels;
}

// Applications whose helpers carry a short prefix.
std::string_view helperParent(std::string_view prefix) {
    // The result may be a view into the caller's name, so it must be copied before that name goes
    // away. "Code Helper (GPU)" ends up as "Visual Studio Code — GPU".
    return prefix == "Code" ? "Visual Studio Code" : prefix;
}

}  // namespace

namespace ProcessDisplayName {

std::string label(std::string_view processName) {
    const auto& labels = exactLabels();
    if (const auto known = labels.find(processName); known != labels.end()) {
        return std::string(known->second);
    }
    return parseHelperForm(processName).value_or(std::string(processName));
}

std::optional<std::string> parseHelperForm(std::string_view processName) {
    constexpr std::string_view kHelper = " Helper";
    const std::size_t at = processName.find(kHelper);
    // A match at position 0 leaves no application name to show.
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    const std::string parent(helperParent(processName.substr(0, at)));
    const std::string_view rest = processName.substr(at + kHelper.size());
    if (rest.empty()) return parent + std::string(kDash) + "Helper";
    if (rest.size() >= 3 && rest.starts_with(" (") && rest.ends_with(')')) {
        // Cuts the leading space and bracket and the closing bracket: " (Renderer)" has 11
        // characters, so 8 are taken from position 2, giving "Renderer".
        return parent + std::string(kDash) + std::string(rest.substr(2, rest.size() - 3));
    }
    // Other text after the word, as in "Foo Helpers", is no helper form, and label() then shows
    // the name unchanged.
    return std::nullopt;
}

}  // namespace ProcessDisplayName
}  // namespace pelmox
