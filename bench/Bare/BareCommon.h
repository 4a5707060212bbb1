#pragma once

// What the bare Qt programs share: reading their small input file, and ending on SIGTERM or SIGINT
// as Pelmox does (the event loop returns, so the program exits 0). Not part of the product.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include <QApplication>
#include <QSocketNotifier>

namespace bare {

inline std::string readSmallFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[256];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
}

// Quits `application` when SIGTERM or SIGINT arrives; false if the signal pipe cannot be made.
inline bool quitOnTermination(QApplication& application) {
    static int signalPipe[2];
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) return false;
    struct sigaction action {};
    action.sa_handler = [](int) { [[maybe_unused]] auto ignored = ::write(signalPipe[1], "x", 1); };
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, &QApplication::quit);
    return true;
}

}  // namespace bare
