// The token holder's pings while another local program holds 2,000 connections to the MCP
// endpoint that never send a byte. The flood reopens every connection the endpoint closes,
// either at once (the worst case: the endpoint evicts and the flood comes back without pause)
// or only every few seconds (a program renewing its connections before each deadline). The
// goal: every ping answered, 99 % of them within 50 ms. Reports the median and p99 latency
// ("median_us", "p99_us") and the pings that got no reply ("failures").

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "LoopbackPost.h"
#include "MCPPingEndpoint.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

constexpr int kFloodConnections = 2000;

int openSilent(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

// Holds `count` silent connections on its own thread and reopens those the endpoint closed:
// every `renewEvery`, or at once when that is zero.
class SilentFlood {
public:
    SilentFlood(std::uint16_t port, int count, std::chrono::milliseconds renewEvery)
        : port_(port), renewEvery_(renewEvery) {
        for (int i = 0; i < count; ++i) fds_.push_back({openSilent(port), POLLIN, 0});
        thread_ = std::thread([this] { run(); });
    }
    ~SilentFlood() {
        stop_ = true;
        thread_.join();
        for (const auto& entry : fds_) {
            if (entry.fd >= 0) ::close(entry.fd);
        }
    }

    std::int64_t reopened() const { return reopened_.load(); }

private:
    void run() {
        auto nextRenewal = std::chrono::steady_clock::now() + renewEvery_;
        std::vector<std::size_t> closed;
        while (!stop_) {
            ::poll(fds_.data(), fds_.size(), 10);
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                if (fds_[i].fd < 0 || fds_[i].revents == 0) continue;
                // Readable with nothing sent means the endpoint closed it.
                char byte;
                if (::recv(fds_[i].fd, &byte, 1, MSG_DONTWAIT) <= 0) {
                    ::close(fds_[i].fd);
                    fds_[i].fd = -1;  // poll() skips it until it is reopened
                    closed.push_back(i);
                }
                fds_[i].revents = 0;
            }
            if (renewEvery_.count() > 0 && std::chrono::steady_clock::now() < nextRenewal) continue;
            nextRenewal = std::chrono::steady_clock::now() + renewEvery_;
            for (const std::size_t i : closed) {
                fds_[i] = {openSilent(port_), POLLIN, 0};
                ++reopened_;
            }
            closed.clear();
        }
    }

    std::uint16_t port_;
    std::chrono::milliseconds renewEvery_;
    std::vector<pollfd> fds_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> reopened_{0};
    std::thread thread_;
};

void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Argument: how often the flood reopens closed connections, in ms (0: at once).
void BM_PingWhileAnotherProgramHoldsSilentConnections(benchmark::State& state) {
    raiseDescriptorLimit();
    const std::uint16_t port = pingEndpointPort();
    SilentFlood flood(port, kFloodConnections, std::chrono::milliseconds(state.range(0)));
    std::this_thread::sleep_for(500ms);  // the flood is in place before the first ping
    runRoundTrips(state, port, mcpPostRequest(port, kBenchToken, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"));
    state.counters["flood_reopened"] = benchmark::Counter(static_cast<double>(flood.reopened()));
}

// Five seconds each, longer than the endpoint's first-byte deadline (2 s), so that the flood
// also meets its deadlines and renews.
BENCHMARK(BM_PingWhileAnotherProgramHoldsSilentConnections)
    ->Arg(0)
    ->Arg(1000)
    ->MinTime(5.0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
