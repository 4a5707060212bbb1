#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pelmox {

// An export being written: a new file beside the destination that becomes the destination
// only once complete, so a failed or cancelled export leaves what was there before. Owned by
// one export call on one thread.
class ExportTempFile {
public:
    // Creates ".pelmox-export-<random UUID>.tmp" in `folder` with O_EXCL|O_NOFOLLOW, readable by
    // this user alone, as the history it comes from is. Null when it cannot be created.
    static std::unique_ptr<ExportTempFile> create(const std::filesystem::path& folder);

    // Closes the file and, unless committed, removes it. Errors are ignored.
    ~ExportTempFile();
    ExportTempFile(const ExportTempFile&) = delete;
    ExportTempFile& operator=(const ExportTempFile&) = delete;

    std::uint64_t size() const { return size_; }

    // Appends in full. Throws std::filesystem::filesystem_error.
    void write(std::string_view bytes);
    // Rewrites bytes already written, starting at `offset`. Throws like write().
    void overwrite(std::uint64_t offset, std::string_view bytes);

    // Flushes to storage, closes and renames the file over `destination`, replacing a file
    // that is there. Throws std::filesystem::filesystem_error; the file is then still removed
    // by the destructor.
    void commit(const std::filesystem::path& destination);

private:
    ExportTempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    [[noreturn]] void fail(const char* operation, int errorNumber) const;
    void closeQuietly();

    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool committed_ = false;
};

// Rows bound for an export, handed to `write` whenever they fill a chunk, so memory stays flat
// however many rows a window holds. Owned by one export: used by the exporting thread and, inside
// its window jobs, on the database queue, never by both at once.
class ExportChunkBuffer {
public:
    static constexpr std::size_t kChunkBytes = 1 << 20;

    explicit ExportChunkBuffer(std::function<void(std::string_view)> write) : write_(std::move(write)) {}

    std::string& text() { return text_; }

    // For row handlers: writes the text out once it holds a chunk. False when a write failed;
    // the failure is kept for flush() and the reader should stop.
    bool flushIfFull() noexcept;
    // Writes what is left, or rethrows the failure kept by flushIfFull().
    void flush();

private:
    std::function<void(std::string_view)> write_;
    std::string text_;
    std::exception_ptr failure_;
};

}  // namespace pelmox
