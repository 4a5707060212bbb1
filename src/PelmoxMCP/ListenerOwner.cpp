#include "PelmoxMCP/ListenerOwner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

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

// Goes through the socket table row by row until the answer is known. The kernel lists every
// listener before any other socket, so the first row in another state ends the search: the rest
// of the table, which on a busy machine holds tens of thousands of connections, is never read.
class ListenerSearch {
public:
    ListenerSearch(std::uint16_t port, uid_t uid) : port_(port), uid_(uid) {}

    // False once the answer is known.
    bool examine(std::string_view line) {
        const auto row = parseRow(line);
        if (!row) return true;  // the heading, or a line that does not parse
        if (row->state != kListenState) return false;
        if (row->port != port_ || (row->address != loopback_ && row->address != any_)) return true;
        if (row->uid != uid_) {
            foreign_ = true;
            return false;
        }
        found_ = true;
        return true;
    }

    bool ownedByUid() const { return found_ && !foreign_; }

private:
    std::uint16_t port_;
    uid_t uid_;
    std::uint32_t loopback_ = htonl(INADDR_LOOPBACK);
    std::uint32_t any_ = htonl(INADDR_ANY);
    bool found_ = false;
    bool foreign_ = false;
};

// Feeds the complete lines of `pending` to `search` and drops them; false once it has its answer.
bool examineLines(std::string& pending, ListenerSearch& search) {
    std::size_t start = 0;
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
        if (!search.examine(std::string_view(pending).substr(start, end - start))) return false;
        start = end + 1;
    }
    pending.erase(0, start);
    return true;
}

}  // namespace

bool loopbackListenerOwnedBy(std::string_view procNetTcp, std::uint16_t port, uid_t uid) {
    ListenerSearch search(port, uid);
    std::size_t pos = 0;
    while (pos < procNetTcp.size()) {
        const auto end = std::min(procNetTcp.find('\n', pos), procNetTcp.size());
        if (!search.examine(procNetTcp.substr(pos, end - pos))) break;
        pos = end + 1;
    }
    return search.ownedByUid();
}

// Reads the table piece by piece and stops as soon as the answer is known. A read error counts
// as "not ours", whatever was seen before it.
bool ListenerOwnerCheck::operator()(std::uint16_t port) const {
    const int fd = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ListenerSearch search(port, expectedUid);
    std::string pending;
    char chunk[16384];
    bool searching = true;
    bool readFailed = false;
    while (searching) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readFailed = true;
        if (n <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(n));
        searching = examineLines(pending, search);
    }
    ::close(fd);
    if (readFailed) return false;
    if (searching && !pending.empty()) search.examine(pending);  // a last line without a line feed
    return search.ownedByUid();
}

}  // namespace pelmox
