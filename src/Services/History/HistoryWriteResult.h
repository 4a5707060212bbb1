#pragma once

namespace pelmox {

// What became of one record that the history store was asked to write.
enum class HistoryWriteResult {
    stored,
    refused,  // the record broke a constraint (an id already stored, an end before the start)
    failed,   // the store could not write it (no connection, a lock, a full disk, ...)
};

}  // namespace pelmox
