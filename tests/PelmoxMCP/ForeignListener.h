#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace pelmox::test {

// A listener on 127.0.0.1 run by a child process under another user id, recording every byte
// any client sends it. Needs root to change user; `start` gives null when that is not possible.
class ForeignListener {
public:
    static std::unique_ptr<ForeignListener> start(uid_t uid, gid_t gid);
    ~ForeignListener();
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    std::uint16_t port() const { return port_; }

    // Stops the child and returns everything it received, from every connection.
    std::string finish();

private:
    ForeignListener() = default;

    pid_t pid_ = -1;
    int control_ = -1;  // closing it tells the child to report and leave
    int results_ = -1;
    std::uint16_t port_ = 0;
    bool finished_ = false;
    std::string received_;
};

}  // namespace pelmox::test
