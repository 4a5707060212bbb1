/*
 * Sends one HTTP POST per TCP connection to a server on this machine and times it from connecting
 * to the closed socket. The timing loop calls the single round trip again and again, keeps every
 * latency in memory, and turns them into counters once the loop has ended. With several benchmark
 * threads, each runs its own loop over its own latencies, and the library merges their counters.
 * The server's CPU time comes from /proc, so the server thread must live in this process.
 */
#include "LoopbackPost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

namespace pelmox {
namespace {

// CPU time in nanoseconds of this process's thread named `name` (its schedstat); 0 when none.
double threadCpuNs(std::string_view name) {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    double total = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        // Skips "." and ".."; the other entries are thread ids.
        if (entry->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(base + "/comm"), comm);
        // The kernel keeps at most 15 characters of a thread name, so a longer `name` matches
        // nothing. Threads that share a name are added up.
        if (comm != name) continue;
        double ns = 0;
        // The first field of schedstat is the time spent on the CPU.
        std::ifstream(base + "/schedstat") >> ns;
        total += ns;
    }
    ::closedir(tasks);
    return total;
}

}  // namespace

std::string mcpPostRequest(std::uint16_t port, std::string_view token, std::string_view body) {
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
           "Authorization: Bearer " + std::string(token) + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

bool roundTrip(std::uint16_t port, const std::string& request, std::string* reply) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // MSG_NOSIGNAL turns a write to a closed connection into a failed trip instead of a SIGPIPE
    // that ends the process.
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string received;
    char chunk[4096];
    ssize_t count = 0;
    while (ok && (count = ::recv(fd, chunk, sizeof chunk, 0)) > 0) received.append(chunk, static_cast<std::size_t>(count));
    ::close(fd);
    // `count` is 0 after an orderly close and -1 after a reset or error, so a reply cut off by a
    // reset fails even if its status line came through.
    const bool answered = ok && count == 0 && received.rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
    if (reply != nullptr) *reply = std::move(received);
    return answered;
}

void runRoundTrips(benchmark::State& state, std::uint16_t port, const std::string& request,
                   std::string_view serverThread) {
    std::vector<double> latencies_us;
    std::int64_t failures = 0;
    // All threads start and end the loop together, so the first one's reads span every request.
    const bool measuresServer = !serverThread.empty() && state.thread_index() == 0;
    const double serverBefore = measuresServer ? threadCpuNs(serverThread) : 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!roundTrip(port, request)) ++failures;
        // Failed trips are timed too.
        latencies_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations());
    if (!latencies_us.empty()) {
        std::sort(latencies_us.begin(), latencies_us.end());
        const auto at = [&](double fraction) {
            // With 1,000 latencies, 0.5 picks index 500 and 0.99 picks index 990.
            return latencies_us[std::min(latencies_us.size() - 1, static_cast<std::size_t>(fraction * latencies_us.size()))];
        };
        // Averages the threads' own medians; it is not the median of all requests together.
        state.counters["median_us"] = benchmark::Counter(at(0.5), benchmark::Counter::kAvgThreads);
        state.counters["p99_us"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
    }
    state.counters["failures"] = benchmark::Counter(static_cast<double>(failures));
    if (!serverThread.empty()) {
        // iterations() counts this thread alone: 4 threads of 1,000 make 4,000 requests, and 200
        // ms of server time gives 50 us each.
        const double requests = static_cast<double>(state.iterations()) * state.threads();
        const double serverNs = measuresServer ? threadCpuNs(serverThread) - serverBefore : 0;
        // Summed over the threads, of which only the first reports.
        state.counters["server_us"] = benchmark::Counter(requests > 0 ? serverNs / requests / 1000 : 0);
    }
}

}  // namespace pelmox
