#include "PelmoxMCP/ListenerOwner.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "PelmoxMCP/FileText.h"

namespace pelmox {
namespace {

constexpr std::string_view kListenState = "0A";

struct SocketRow {
    std::uint32_t address = 0;  // as the kernel prints it: the network-order word read natively
    std::uint16_t port = 0;
    std::string_view state;
    uid_t uid = 0;
};

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const auto start = line.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos) break;
        const auto end = std::min(line.find_first_of(" \t", start), line.size());
        out.push_back(line.substr(start, end - start));
        pos = end;
    }
    return out;
}

template <typename T>
std::optional<T> parseWhole(std::string_view text, int base) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "   0: 0100007F:2119 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0 ..."
std::optional<SocketRow> parseRow(std::string_view line) {
    const auto parts = fields(line);
    if (parts.size() < 8) return std::nullopt;
    const std::string_view local = parts[1];
    if (local.size() != 13 || local[8] != ':') return std::nullopt;
    const auto address = parseWhole<std::uint32_t>(local.substr(0, 8), 16);
    const auto port = parseWhole<std::uint16_t>(local.substr(9), 16);
    const auto uid = parseWhole<uid_t>(parts[7], 10);
    if (!address || !port || !uid) return std::nullopt;
    return SocketRow{*address, *port, parts[3], *uid};
}

}  // namespace

bool loopbackListenerOwnedBy(std::string_view procNetTcp, std::uint16_t port, uid_t uid) {
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    const std::uint32_t any = htonl(INADDR_ANY);
    bool found = false;
    std::size_t pos = 0;
    while (pos < procNetTcp.size()) {
        const auto end = std::min(procNetTcp.find('\n', pos), procNetTcp.size());
        const auto row = parseRow(procNetTcp.substr(pos, end - pos));
        pos = end + 1;
        if (!row || row->state != kListenState || row->port != port) continue;
        if (row->address != loopback && row->address != any) continue;
        if (row->uid != uid) return false;
        found = true;
    }
    return found;
}

bool ListenerOwnerCheck::operator()(std::uint16_t port) const {
    const auto text = readFileBytes(table);
    return text && loopbackListenerOwnedBy(*text, port, expectedUid);
}

}  // namespace pelmox
