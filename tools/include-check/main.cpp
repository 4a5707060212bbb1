// include-check: reads the #include lines of a source tree and refuses an include that goes up a
// layer, a cycle among folders, a screen that includes another screen, or a folder that includes
// one it must never include (rules in layers.txt).
// Exit 0 when the tree keeps the rules, 1 with one line per fault otherwise, 2 on a usage error.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One "layer" line of the rules file. A folder belongs to the layer through its prefixes, not
// through the layer's name.
struct Layer {
    std::string name;
    // The layers named directly on the line; reachableLayers follows them further.
    std::vector<std::string> uses;
    std::vector<std::string> prefixes;
};

// Folders that never include certain others, though their layers would allow it.
struct Never {
    // Both lists hold prefixes, so a rule also covers the folders below the ones it names.
    std::vector<std::string> from;
    std::vector<std::string> to;
};

struct Rules {
    std::vector<Layer> layers;
    // Compared as whole folder names, unlike the prefixes of the layers: a subfolder of a screen
    // does not count as a screen unless it is listed itself.
    std::set<std::string> screens;
    std::vector<Never> nevers;
};

// One folder-to-folder include, with the first line that makes it, for the message.
struct Edge {
    std::string from;
    std::string to;
    // Ready to print, in the form: Views/Main.cpp:12 includes "Models/State.h"
    std::string example;
};

// Splits at any run of whitespace, so a blank text gives an empty list.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// Reads one rule per line and stops at the first line it can't understand, with a message on err,
// so the check never runs with half of the rules.
std::optional<Rules> readRules(const fs::path& file, std::ostream& err) {
    std::ifstream in(file);
    if (!in) {
        err << "include-check: cannot read " << file << "\n";
        return std::nullopt;
    }
    Rules rules;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank and comment lines are skipped, so messages give the real line of
        // the file.
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            err << file.string() << ":" << number << ": a rule needs a colon\n";
            return std::nullopt;
        }
        // For "layer UI uses Model Core: Views Widgets" head is layer, UI, uses, Model, Core, and
        // folders is Views, Widgets.
        const auto head = words(line.substr(0, colon));
        const auto folders = words(line.substr(colon + 1));
        if (head.size() == 1 && head[0] == "screens") {
            // Inserted rather than assigned, so several "screens:" lines add up.
            rules.screens.insert(folders.begin(), folders.end());
        } else if (head.size() >= 2 && head[0] == "never") {
            rules.nevers.push_back({{head.begin() + 1, head.end()}, folders});
        } else if (head.size() >= 2 && head[0] == "layer" && (head.size() == 2 || head[2] == "uses")) {
            Layer layer{head[1], {}, folders};
            // The used layers start after "layer", the name and "uses". With nothing behind "uses"
            // the list stays empty.
            if (head.size() > 3) layer.uses.assign(head.begin() + 3, head.end());
            rules.layers.push_back(std::move(layer));
        } else {
            err << file.string() << ":" << number
                << ": expected \"layer NAME [uses LAYER...]:\", \"screens:\" or \"never FOLDER...:\"\n";
            return std::nullopt;
        }
    }
    return rules;
}

// The folder is `prefix` or lies under it.
bool under(const std::string& folder, const std::string& prefix) {
    // The slash keeps a prefix from matching half a name: "Views/Main" lies under "Views", but
    // "ViewsOld" does not.
    return folder == prefix || folder.rfind(prefix + "/", 0) == 0;
}

bool underAny(const std::string& folder, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const auto& prefix) { return under(folder, prefix); });
}

// The layer of a folder: the one naming its longest prefix.
std::optional<std::string> layerOf(const Rules& rules, const std::string& folder) {
    std::optional<std::string> best;
    std::size_t bestLength = 0;
    for (const auto& layer : rules.layers) {
        for (const auto& prefix : layer.prefixes) {
            // With >= the later of two equal prefixes wins, so the order of the layer lines
            // decides when two layers name the same folder.
            if (under(folder, prefix) && prefix.size() >= bestLength) {
                best = layer.name;
                bestLength = prefix.size();
            }
        }
    }
    return best;
}

// Every layer a layer may include, itself among them.
std::set<std::string> reachableLayers(const Rules& rules, const std::string& name) {
    // Follows the uses lists in depth. If UI uses Model and Model uses Core, UI reaches UI, Model
    // and Core.
    std::set<std::string> seen;
    std::function<void(const std::string&)> visit = [&](const std::string& layer) {
        // The insert is also the test for a layer already visited. Without it, layers that use
        // each other would recurse without end.
        if (!seen.insert(layer).second) return;
        for (const auto& candidate : rules.layers)
            if (candidate.name == layer)
                for (const auto& used : candidate.uses) visit(used);
    };
    visit(name);
    return seen;
}

std::string folderOf(const fs::path& relative) {
    const auto parent = relative.parent_path().generic_string();
    // Files directly in the root get the folder ".", which needs a layer of its own in the rules.
    // As a prefix it does not cover the other folders.
    return parent.empty() ? "." : parent;
}

// The folder an include names, if it is a file of the tree: relative to the tree's root first,
// as the build's include path has it, then to the including file.
std::optional<std::string> includedFolder(const fs::path& root, const fs::path& includer, const std::string& name) {
    // Normalised so that "A/../B/x.h" counts as folder B and shares its edge with a plain "B/x.h".
    if (fs::exists(root / name)) return folderOf(fs::path(name).lexically_normal());
    const fs::path beside = (includer.parent_path() / name).lexically_normal();
    if (fs::exists(beside)) return folderOf(fs::relative(beside, root));
    return std::nullopt;
}

// Builds the folder graph from the .h and .cpp files below root. Includes that resolve to no file,
// and those within one folder, leave no edge.
std::map<std::pair<std::string, std::string>, Edge> readEdges(const fs::path& root) {
    // Takes quoted includes, with spaces allowed around the hash sign; angle brackets do not
    // match. Static, so the pattern is compiled once.
    static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::map<std::pair<std::string, std::string>, Edge> edges;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        const auto relative = fs::relative(entry.path(), root);
        const auto from = folderOf(relative);
        std::ifstream in(entry.path());
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            std::smatch match;
            if (!std::regex_search(line, match, includeLine)) continue;
            const auto to = includedFolder(root, entry.path(), match[1].str());
            if (!to || *to == from) continue;
            const auto key = std::make_pair(from, *to);
            // Keeps the first include met for each pair of folders. The directory iterator has no
            // fixed order, so which file serves as the example may differ between systems.
            if (!edges.count(key))
                edges[key] = {from, *to, relative.generic_string() + ":" + std::to_string(number) + " includes \"" +
                                             match[1].str() + "\""};
        }
    }
    return edges;
}

// Folders that include one another round a cycle: the strongly connected parts of the graph.
std::vector<std::vector<std::string>> cycles(const std::map<std::pair<std::string, std::string>, Edge>& edges) {
    std::map<std::string, std::vector<std::string>> next;
    std::set<std::string> nodes;
    for (const auto& [key, edge] : edges) {
        next[key.first].push_back(key.second);
        nodes.insert(key.first);
        nodes.insert(key.second);
    }
    // Tarjan's algorithm: index is the order in which a folder was first visited, and low is the
    // smallest index it is known to reach among folders still on the stack.
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::vector<std::string>> found;
    int counter = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& node) {
        index[node] = low[node] = counter++;
        stack.push_back(node);
        onStack.insert(node);
        for (const auto& to : next[node]) {
            // For A -> B -> C -> A the indexes are 0, 1 and 2. C finds A on the stack and gets low
            // 0, which passes back through B to A. There low equals index, and all three are
            // popped as one part.
            if (!index.count(to)) {
                visit(to);
                low[node] = std::min(low[node], low[to]);
            } else if (onStack.count(to)) {
                // A folder that was visited but has left the stack belongs to a finished part.
                // There is no way back from it, so it must not lower this value.
                low[node] = std::min(low[node], index[to]);
            }
        }
        // Not the first folder of its part: it stays on the stack until the one with the lowest
        // index collects it.
        if (low[node] != index[node]) return;
        std::vector<std::string> part;
        std::string member;
        do {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            part.push_back(member);
        } while (member != node);
        // A part of one folder is no cycle, because readEdges drops includes from a folder to
        // itself.
        if (part.size() > 1) {
            std::sort(part.begin(), part.end());
            found.push_back(part);
        }
    };
    // One start may not reach the whole graph, so each folder not yet visited begins a new search.
    for (const auto& node : nodes)
        if (!index.count(node)) visit(node);
    return found;
}

// Prints the faults and returns their number. The rules are tested independently, so a single edge
// can count several times, for instance as going up a layer and as one screen including another.
int check(const fs::path& root, const Rules& rules, std::ostream& out) {
    const auto edges = readEdges(root);
    int faults = 0;
    for (const auto& [key, edge] : edges) {
        const auto fromLayer = layerOf(rules, edge.from);
        const auto toLayer = layerOf(rules, edge.to);
        // Without both layers their order can't be judged, but the screen and never rules below
        // still apply to the edge.
        if (!fromLayer || !toLayer) {
            out << "no layer for " << (!fromLayer ? edge.from : edge.to) << ": " << edge.example << "\n";
            ++faults;
        } else if (!reachableLayers(rules, *fromLayer).count(*toLayer)) {
            out << "up a layer (" << *fromLayer << " -> " << *toLayer << "): " << edge.example << "\n";
            ++faults;
        }
        if (rules.screens.count(edge.from) && rules.screens.count(edge.to)) {
            out << "a screen includes another: " << edge.example << "\n";
            ++faults;
        }
        for (const auto& never : rules.nevers) {
            if (underAny(edge.from, never.from) && underAny(edge.to, never.to)) {
                out << "never included from " << edge.from << ": " << edge.example << "\n";
                ++faults;
            }
        }
    }
    for (const auto& part : cycles(edges)) {
        out << "folders in a cycle:";
        for (const auto& folder : part) out << " " << folder;
        out << "\n";
        // Tries every ordered pair within the part and prints the includes that exist, so the
        // reader sees which ones could be cut. The cycle counts as one fault, however many lines
        // this prints.
        for (const auto& from : part)
            for (const auto& to : part)
                if (const auto found = edges.find({from, to}); found != edges.end())
                    out << "    " << found->second.example << "\n";
        ++faults;
    }
    return faults;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[1] is read here only when argc is 3, so it exists. The return below tests argc again
    // for the same reason, and gives 0 for a lone --help.
    if (argc != 3 || std::string(argv[1]) == "--help") {
        std::cerr << "usage: include-check SOURCE_ROOT LAYERS_FILE\n";
        return argc == 2 && std::string(argv[1]) == "--help" ? 0 : 2;
    }
    const auto rules = readRules(argv[2], std::cerr);
    if (!rules) return 2;
    const int faults = check(argv[1], *rules, std::cout);
    if (faults > 0) std::cout << faults << " include fault(s)\n";
    return faults == 0 ? 0 : 1;
}
