#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// The 80-byte call record of the AppleSMC user client: one record goes in, one comes out of
// every struct call (selector 2). The layout is a driver interface, so every offset is pinned
// below; integers are in host byte order (little-endian). A value-initialised record is all
// zeros.

struct SMCVers {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t build = 0;
    std::uint8_t reserved = 0;
    std::uint16_t release = 0;
};

struct SMCPLimitData {
    std::uint16_t version = 0;
    std::uint16_t length = 0;
    std::uint32_t cpuPLimit = 0;
    std::uint32_t gpuPLimit = 0;
    std::uint32_t memPLimit = 0;
};

// Packed so that `padding` of the enclosing record sits right after `dataAttributes` (offset
// 38), as the driver lays it out. Read and assign the members by value; do not take references.
struct [[gnu::packed]] SMCKeyInfoData {
    std::uint32_t dataSize = 0;  // bytes of the key's value
    std::uint32_t dataType = 0;  // four-character type code, e.g. "flt "
    std::uint8_t dataAttributes = 0;

    bool operator==(const SMCKeyInfoData&) const = default;
};

struct SMCParamStruct {
    std::uint32_t key = 0;  // four-character code, see smcFourCharCode
    SMCVers vers;
    SMCPLimitData pLimitData;
    SMCKeyInfoData keyInfo;
    std::uint8_t keyInfoAlignment = 0;
    std::uint16_t padding = 0;
    std::uint8_t result = 0;  // the controller's result byte, see SmcResult
    std::uint8_t status = 0;
    std::uint8_t data8 = 0;   // the command, see SmcCommand
    std::uint8_t data8Alignment = 0;
    std::uint32_t data32 = 0;
    std::uint8_t bytes[32] = {};
};

static_assert(sizeof(SMCVers) == 6);
static_assert(sizeof(SMCPLimitData) == 16);
static_assert(sizeof(SMCKeyInfoData) == 9);
static_assert(sizeof(SMCParamStruct) == 80);
static_assert(offsetof(SMCParamStruct, key) == 0);
static_assert(offsetof(SMCParamStruct, vers) == 4);
static_assert(offsetof(SMCParamStruct, pLimitData) == 12);
static_assert(offsetof(SMCParamStruct, keyInfo) == 28);
static_assert(offsetof(SMCParamStruct, keyInfo) + offsetof(SMCKeyInfoData, dataType) == 32);
static_assert(offsetof(SMCParamStruct, keyInfo) + offsetof(SMCKeyInfoData, dataAttributes) == 36);
static_assert(offsetof(SMCParamStruct, padding) == 38);
static_assert(offsetof(SMCParamStruct, result) == 40);
static_assert(offsetof(SMCParamStruct, status) == 41);
static_assert(offsetof(SMCParamStruct, data8) == 42);
static_assert(offsetof(SMCParamStruct, data32) == 44);
static_assert(offsetof(SMCParamStruct, bytes) == 48);

// The commands carried in `data8`.
namespace SmcCommand {
inline constexpr std::uint8_t readKey = 5;
inline constexpr std::uint8_t writeKey = 6;
inline constexpr std::uint8_t getKeyInfo = 9;
}  // namespace SmcCommand

// The controller's result byte. Only `success` and `keyNotFound` mean something to callers;
// the other two are what the simulated controller answers for refused requests.
namespace SmcResult {
inline constexpr std::uint8_t success = 0x00;
inline constexpr std::uint8_t keyNotFound = 0x84;
inline constexpr std::uint8_t notWritable = 0x86;
inline constexpr std::uint8_t badArgument = 0x89;
}  // namespace SmcResult

// A key or type name as a four-character code: the four bytes of `text`, first in the most
// significant byte ("CHTE" is 0x43485445). No value unless `text` is exactly four bytes.
std::optional<std::uint32_t> smcFourCharCode(std::string_view text);

// The four characters of a code, most significant byte first.
std::string smcFourCharText(std::uint32_t code);

}  // namespace pelmox
