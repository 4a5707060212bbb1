// A bare tray program doing a monitor's tick and nothing else, to measure Pelmox against on the
// same machine at the same moment (bench/side-by-side.sh): every interval it reads a small file
// and sets its tray icon's tooltip from it.
//
//   bare_tray one SECONDS FILE   a timer on the GUI thread reads and sets the tooltip
//   bare_tray two SECONDS FILE   a worker thread waits with a deadline, reads the file and posts
//                                the text to the GUI thread, which sets the tooltip (the shape of
//                                Pelmox's poll queue and GUI thread)
//
// Not part of the product; runs until SIGTERM or SIGINT.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

std::string readSmallFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[256];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
}

QIcon squareIcon() {
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(4, 6, 14, 10, Qt::white);
    return QIcon(pixmap);
}

// The worker of mode "two": one wait with a deadline per tick, then a read and one post.
class Worker {
  public:
    Worker(std::chrono::milliseconds interval, const char* path, QSystemTrayIcon& tray)
        : interval_(interval), path_(path), tray_(&tray), thread_([this] { run(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

  private:
    void run() {
        auto deadline = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            deadline += interval_;
            if (wake_.wait_until(lock, deadline, [this] { return stopping_; })) break;
            const QString text = QString::fromStdString(readSmallFile(path_));
            QMetaObject::invokeMethod(
                tray_.data(), [tray = tray_, text] { if (tray) tray->setToolTip(text); }, Qt::QueuedConnection);
        }
    }

    std::chrono::milliseconds interval_;
    const char* path_;
    QPointer<QSystemTrayIcon> tray_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

int signalPipe[2];

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[1]) != "one" && std::string(argv[1]) != "two")) {
        std::fprintf(stderr, "usage: bare_tray one|two SECONDS FILE\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    if (!(seconds > 0)) {
        std::fprintf(stderr, "bare_tray: SECONDS must be positive\n");
        return 2;
    }
    const auto interval = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    const char* path = argv[3];

    // SIGTERM and SIGINT end the event loop, so the program exits as Pelmox does.
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) return 1;
    struct sigaction action {};
    action.sa_handler = [](int) { [[maybe_unused]] auto ignored = ::write(signalPipe[1], "x", 1); };
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QSocketNotifier quitNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &application, &QApplication::quit);

    QSystemTrayIcon tray(squareIcon());
    tray.setToolTip(QStringLiteral("bare"));
    tray.show();

    QTimer timer;
    std::unique_ptr<Worker> worker;
    if (std::string(argv[1]) == "one") {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &tray,
                         [&] { tray.setToolTip(QString::fromStdString(readSmallFile(path))); });
        timer.start(interval);
    } else {
        worker = std::make_unique<Worker>(interval, path, tray);
    }
    const int code = QApplication::exec();
    worker.reset();
    return code;
}
