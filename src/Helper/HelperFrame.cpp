/*
 * Turns JSON messages into length-prefixed frames and cuts a received stream back into payloads.
 * The decoder collects bytes through append, and next hands out one payload per call, so a caller
 * repeats next until it stops returning a frame. Consumed bytes are skipped by an offset and
 * removed later.
 */
#include "Helper/HelperFrame.h"

#include <cstdint>
#include <stdexcept>

namespace pelmox {

std::string encodeHelperFrame(const nlohmann::json& message) {
    std::string payload;
    try {
        payload = message.dump();
    } catch (const nlohmann::json::exception& error) {
        throw std::invalid_argument(std::string("message cannot be encoded: ") + error.what());
    }
    if (payload.size() > helperFrameMaxPayload) {
        throw std::length_error("message of " + std::to_string(payload.size()) + " bytes exceeds the frame limit");
    }
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    frame.reserve(helperFrameHeaderBytes + payload.size());
    // Most significant byte first: a length of 300 is sent as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xFF);
    frame += payload;
    return frame;
}

std::optional<nlohmann::json> parseHelperMessage(std::string_view payload) {
    // With exceptions turned off, a parse error yields a discarded value, which fails the object
    // test below like any other non-object.
    nlohmann::json message = nlohmann::json::parse(payload, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    return message;
}

void HelperFrameDecoder::append(std::string_view bytes) {
    if (failed_) return;
    buffer_.append(bytes);
}

HelperFrameDecoder::Status HelperFrameDecoder::next(std::string& payload) {
    if (failed_) return Status::oversized;
    const std::size_t available = buffer_.size() - offset_;
    if (available < helperFrameHeaderBytes) return Status::needMore;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < helperFrameHeaderBytes; ++i) {
        // The unsigned cast stops a byte of 0x80 or above from being sign-extended and overwriting
        // the higher bits of the length.
        length = (length << 8) | static_cast<std::uint8_t>(buffer_[offset_ + i]);
    }
    if (length > helperFrameMaxPayload) {
        failed_ = true;
        buffer_.clear();
        offset_ = 0;
        return Status::oversized;
    }
    // The offset has not moved yet, so the header is simply read again on the next call.
    if (available < helperFrameHeaderBytes + length) return Status::needMore;
    payload.assign(buffer_, offset_ + helperFrameHeaderBytes, length);
    offset_ += helperFrameHeaderBytes + length;
    compact();
    return Status::frame;
}

void HelperFrameDecoder::compact() {
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    } else if (offset_ > buffer_.size() / 2) {
        // Erasing only once more than half is consumed means that fewer bytes are moved than are
        // dropped, which keeps many small frames in one buffer cheap.
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
}

}  // namespace pelmox
