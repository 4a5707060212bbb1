/*
 * Holds the constant facts of each Mac family and recognises the family from text. The per-family
 * accessors index tables by the enum value, so table order and enum order are tied together.
 * Recognition looks for a family name inside the lowercased text; a hardware identifier without
 * one is split into two numbers and looked up in a table of generic identifiers. Text that matches
 * nothing gives no value rather than MacModel::unknown, which leaves the choice of a fallback to
 * the caller.
 */
#include "Models/Devices/MacModel.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "Models/TextCase.h"
#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

using K = PortSpec::Kind;

struct ModelRow {
    std::string_view caseName;
    std::string_view displayName;
    std::optional<double> maxLoadW;
    bool isLaptop;
};

const ModelRow& rowFor(MacModel model) {
    // One row per MacModel case in declaration order, since the enum value is the index. A case
    // added to the enum without a row here would read past the end.
    static const ModelRow rows[] = {
        {"macBookPro", "MacBook Pro", 140, true}, {"macBookAir", "MacBook Air", 35, true},
        {"macBookNeo", "MacBook Neo", 30, true},  {"macStudio", "Mac Studio", 270, false},
        {"macPro", "Mac Pro", 370, false},        {"macMini", "Mac mini", 155, false},
        {"iMac", "iMac", 143, false},             {"unknown", "Mac", std::nullopt, false},
    };
    return rows[static_cast<int>(model)];
}

// Gives the braced pairs in the table below their element type, so each {kind, position} becomes a
// PortSpec.
std::vector<PortSpec> ports(std::initializer_list<PortSpec> list) { return list; }

// Built on first use and then shared, so the references portLayout hands out stay valid for the
// life of the program.
const std::array<PortLayout, 8>& layouts() {
    // Same order as MacModel, with the left edge first and the right edge second in each entry.
    // Positions must rise within a list: chargingPortPosition takes the first port that can
    // charge, so reordering a list could move the charging point.
    static const std::array<PortLayout, 8> table{{
        {ports({{K::magsafe, 0.22}, {K::usbC, 0.40}, {K::usbC, 0.58}, {K::headphone, 0.78}}),
         ports({{K::hdmi, 0.28}, {K::usbC, 0.50}, {K::sdCard, 0.72}})},
        {ports({{K::magsafe, 0.32}, {K::usbC, 0.50}, {K::usbC, 0.66}}), ports({{K::headphone, 0.55}})},
        {ports({{K::usbC, 0.42}, {K::usbC, 0.58}}), ports({{K::headphone, 0.55}})},
        {ports({{K::usbC, 0.30}, {K::usbC, 0.46}, {K::sdCard, 0.62}}),
         ports({{K::usbC, 0.14}, {K::usbC, 0.24}, {K::usbC, 0.34}, {K::usbC, 0.44}, {K::hdmi, 0.56},
                {K::ethernet, 0.68}, {K::usbA, 0.80}, {K::usbA, 0.90}})},
        {ports({{K::usbC, 0.24}, {K::usbC, 0.36}, {K::usbA, 0.50}, {K::usbA, 0.62}, {K::headphone, 0.76}}),
         ports({{K::usbC, 0.10}, {K::usbC, 0.19}, {K::usbC, 0.28}, {K::usbC, 0.37}, {K::usbC, 0.46},
                {K::usbC, 0.55}, {K::hdmi, 0.66}, {K::hdmi, 0.74}, {K::ethernet, 0.84}, {K::ethernet, 0.92}})},
        {ports({{K::usbC, 0.35}, {K::usbC, 0.55}, {K::headphone, 0.75}}),
         ports({{K::usbC, 0.22}, {K::usbC, 0.36}, {K::usbC, 0.50}, {K::hdmi, 0.66}, {K::ethernet, 0.82}})},
        {ports({{K::headphone, 0.50}}), ports({{K::usbC, 0.28}, {K::usbC, 0.42}, {K::usbC, 0.56}, {K::usbC, 0.70}})},
        {ports({{K::magsafe, 0.35}}), ports({{K::usbC, 0.30}, {K::usbC, 0.50}, {K::usbC, 0.70}})},
    }};
    return table;
}

// Family names in identifiers and in profiler reports, tested in this order: "macpro" before
// "imac", so iMacPro1,1 reads as a Mac Pro.
struct NameRule {
    std::string_view text;
    MacModel model;
};

// The first rule whose text occurs anywhere in the input wins, so order matters whenever an input
// can contain two of the texts. The rule texts must be lowercase, as the input is.
std::optional<MacModel> firstNamed(std::string_view lowercasedText, std::initializer_list<NameRule> rules) {
    for (const auto& rule : rules) {
        if (contains(lowercasedText, rule.text)) return rule.model;
    }
    return std::nullopt;
}

// One major number with the minors that belong to a single family. A major number spans several
// rows when its minors are split between families, as 14 is.
struct GenericRow {
    std::int64_t major;
    std::initializer_list<std::int64_t> minors;
    MacModel model;
};

std::optional<MacModel> genericFamily(std::int64_t major, std::int64_t minor) {
    // No (major, minor) pair may occur in two rows, because the search returns the first hit and
    // would hide the second.
    static const GenericRow rows[] = {
        {13, {1, 2}, MacModel::macStudio},
        {14, {2, 15}, MacModel::macBookAir},
        {14, {3, 12}, MacModel::macMini},
        {14, {5, 6, 7, 9, 10}, MacModel::macBookPro},
        {14, {8}, MacModel::macPro},
        {14, {13, 14}, MacModel::macStudio},
        {15, {3, 6, 7, 8, 9, 10, 11}, MacModel::macBookPro},
        {15, {4, 5}, MacModel::iMac},
        {15, {12, 13}, MacModel::macBookAir},
        {15, {14}, MacModel::macStudio},
        {16, {1, 5, 6, 7, 8}, MacModel::macBookPro},
        {16, {2, 3}, MacModel::iMac},
        {16, {9}, MacModel::macStudio},
        {16, {10, 11}, MacModel::macMini},
        {16, {12, 13}, MacModel::macBookAir},
        {17, {2, 6, 7, 8, 9}, MacModel::macBookPro},
        {17, {3, 4}, MacModel::macBookAir},
        {17, {5}, MacModel::macBookNeo},
    };
    for (const auto& row : rows) {
        // Other rows may share this major number, so a row without the minor doesn't end the
        // search: (14, 8) passes three rows with major 14 before it reaches macPro.
        if (row.major != major) continue;
        for (auto m : row.minors) {
            if (m == minor) return row.model;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view caseName(MacModel model) { return rowFor(model).caseName; }
std::string_view displayName(MacModel model) { return rowFor(model).displayName; }
std::optional<double> maxLoadW(MacModel model) { return rowFor(model).maxLoadW; }
bool isLaptop(MacModel model) { return rowFor(model).isLaptop; }
// Needs one of the declared cases, as the index isn't checked.
const PortLayout& portLayout(MacModel model) { return layouts()[static_cast<std::size_t>(model)]; }

std::optional<MacModel> parseHWModel(std::string_view identifier) {
    const std::string lower = asciiLowercased(identifier);
    // Family names go first because parseGenericIdentifier can't read them: "macbookpro18,3"
    // leaves "bookpro18" after the prefix, which is no number. "mac14,2" contains none of these
    // names, falls through, is split into (14, 2) and becomes macBookAir.
    auto named = firstNamed(lower, {{"macbookneo", MacModel::macBookNeo},
                                    {"macbookpro", MacModel::macBookPro},
                                    {"macbookair", MacModel::macBookAir},
                                    {"macstudio", MacModel::macStudio},
                                    {"macpro", MacModel::macPro},
                                    {"macmini", MacModel::macMini},
                                    {"imac", MacModel::iMac}});
    if (named) return named;
    auto pair = parseGenericIdentifier(lower);
    if (!pair) return std::nullopt;
    return genericFamily(pair->first, pair->second);
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseGenericIdentifier(std::string_view identifier) {
    constexpr std::string_view prefix = "mac";
    // The comparison is case-sensitive, hence the lowercased input. An identifier shorter than the
    // prefix fails here too, since substr just returns what there is.
    if (identifier.substr(0, prefix.size()) != prefix) return std::nullopt;
    identifier.remove_prefix(prefix.size());
    std::vector<std::string_view> pieces;
    while (!identifier.empty()) {
        const auto comma = identifier.find(',');
        const auto piece = identifier.substr(0, comma);
        // Empty pieces are dropped, so doubled or outer commas don't count: "mac14,,2" and
        // "mac14,2," both give 14 and 2.
        if (!piece.empty()) pieces.push_back(piece);
        if (comma == std::string_view::npos) break;
        identifier.remove_prefix(comma + 1);
    }
    // "mac14" has one piece and "mac14,2,1" has three; both are refused.
    if (pieces.size() != 2) return std::nullopt;
    auto major = parseInt64(pieces[0]);
    auto minor = parseInt64(pieces[1]);
    if (!major || !minor) return std::nullopt;
    return std::pair{*major, *minor};
}

std::optional<MacModel> macModelFromProfilerReport(std::string_view report) {
    // Here the names are written with spaces, as opposed to the identifiers above. The whole
    // report is searched, and rule order decides, not position in the text: a report with both
    // "imac" and "mac mini" gives macMini.
    return firstNamed(asciiLowercased(report), {{"macbook neo", MacModel::macBookNeo},
                                                {"macbook pro", MacModel::macBookPro},
                                                {"macbook air", MacModel::macBookAir},
                                                {"mac studio", MacModel::macStudio},
                                                {"mac pro", MacModel::macPro},
                                                {"mac mini", MacModel::macMini},
                                                {"imac", MacModel::iMac}});
}

}  // namespace pelmox
