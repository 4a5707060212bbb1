// A bare tray program doing a monitor's tick and nothing else, to measure Pelmox against on the
// same machine at the same moment (bench/side-by-side.sh): every interval it reads a small file
// and sets its tray icon's tooltip from it.
//
//   bare_tray one SECONDS FILE   a timer on the GUI thread reads and sets the tooltip
//   bare_tray two SECONDS FILE   a worker thread waits with a deadline, reads the file and posts
//                                the text to the GUI thread, which sets the tooltip (the shape of
//                                Pelmox's poll queue and GUI thread)
//   bare_tray three SECONDS FILE DATABASE
//                                as "two", and the worker also hands the reading to a store
//                                thread, which inserts it as a row into an SQLite file in WAL
//                                mode, one transaction a tick (the shape of Pelmox's poll queue,
//                                GUI thread and history queue)
//
// Not part of the product; runs until SIGTERM or SIGINT.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <sqlite3.h>

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include "BareCommon.h"

namespace {

QIcon squareIcon() {
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(4, 6, 14, 10, Qt::white);
    return QIcon(pixmap);
}

// The store thread of mode "three": waits for a reading and inserts it, one prepared statement
// and one transaction a row.
class Store {
  public:
    explicit Store(const char* path) {
        if (sqlite3_open(path, &db_) != SQLITE_OK) {
            std::fprintf(stderr, "bare_tray: cannot open %s: %s\n", path, sqlite3_errmsg(db_));
            std::exit(1);
        }
        sqlite3_exec(db_,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                     "CREATE TABLE IF NOT EXISTS readings (timestamp REAL, text TEXT)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "INSERT INTO readings VALUES (?, ?)", -1, &insert_, nullptr);
        sqlite3_prepare_v2(db_, "BEGIN", -1, &begin_, nullptr);
        sqlite3_prepare_v2(db_, "COMMIT", -1, &commit_, nullptr);
        thread_ = std::thread([this] { run(); });
    }
    ~Store() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        for (auto* statement : {insert_, begin_, commit_}) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    void add(std::string text) {
        {
            std::lock_guard lock(mutex_);
            pending_ = std::move(text);
        }
        wake_.notify_one();
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || pending_; });
            if (stopping_) return;
            const std::string text = std::move(*pending_);
            pending_.reset();
            lock.unlock();
            const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
            for (auto* statement : {begin_, insert_, commit_}) sqlite3_reset(statement);
            sqlite3_step(begin_);
            sqlite3_bind_double(insert_, 1, now);
            sqlite3_bind_text(insert_, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert_);
            sqlite3_step(commit_);
            lock.lock();
        }
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::string> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

// The worker of modes "two" and "three": one wait with a deadline per tick, then a read, one
// post and, with a store, one hand-over.
class Worker {
  public:
    Worker(std::chrono::milliseconds interval, const char* path, QSystemTrayIcon& tray, Store* store)
        : interval_(interval), path_(path), tray_(&tray), store_(store), thread_([this] { run(); }) {}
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
            const std::string reading = bare::readSmallFile(path_);
            if (store_) store_->add(reading);
            const QString text = QString::fromStdString(reading);
            QMetaObject::invokeMethod(
                tray_.data(), [tray = tray_, text] { if (tray) tray->setToolTip(text); }, Qt::QueuedConnection);
        }
    }

    std::chrono::milliseconds interval_;
    const char* path_;
    QPointer<QSystemTrayIcon> tray_;
    Store* store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((argc == 4 && (mode == "one" || mode == "two")) || (argc == 5 && mode == "three"))) {
        std::fprintf(stderr, "usage: bare_tray one|two SECONDS FILE\n       bare_tray three SECONDS FILE DATABASE\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    if (!(seconds > 0)) {
        std::fprintf(stderr, "bare_tray: SECONDS must be positive\n");
        return 2;
    }
    const auto interval = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    const char* path = argv[3];

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!bare::quitOnTermination(application)) return 1;

    QSystemTrayIcon tray(squareIcon());
    tray.setToolTip(QStringLiteral("bare"));
    tray.show();

    QTimer timer;
    std::unique_ptr<Store> store;
    std::unique_ptr<Worker> worker;
    if (mode == "one") {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &tray,
                         [&] { tray.setToolTip(QString::fromStdString(bare::readSmallFile(path))); });
        timer.start(interval);
    } else {
        if (mode == "three") store = std::make_unique<Store>(argv[4]);
        worker = std::make_unique<Worker>(interval, path, tray, store.get());
    }
    const int code = QApplication::exec();
    worker.reset();
    store.reset();
    return code;
}
