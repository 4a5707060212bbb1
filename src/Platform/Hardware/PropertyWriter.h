#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Platform/Hardware/PropertyValue.h"

namespace pelmox {

// Writes values into a dictionary in place. A key that is already there keeps its node, and a
// value of the same kind is overwritten or left as it is, so writing a dictionary again with the
// same keys allocates nothing for numbers and flags, nor for strings that did not change. Keys
// go only by erase(); a writer that may leave a key out must erase it.
class PropertyWriter {
public:
    explicit PropertyWriter(PropertyDictionary& dictionary) : dictionary_(dictionary) {}

    void set(std::string_view key, std::int64_t value);
    void set(std::string_view key, int value) { set(key, static_cast<std::int64_t>(value)); }
    void set(std::string_view key, bool value);
    void set(std::string_view key, const std::string& value);
    void set(std::string_view key, PropertyBytes value);
    void set(std::string_view key, PropertyArray value);

    // The dictionary under `key`, made one if it is missing or of another kind.
    PropertyWriter dictionary(std::string_view key);

    // An array of `count` dictionaries under `key`, each written by `write(index, writer)`.
    void dictionaries(std::string_view key, std::size_t count,
                      const std::function<void(std::size_t, PropertyWriter)>& write);

    void erase(std::string_view key);

private:
    PropertyValue& slot(std::string_view key);

    PropertyDictionary& dictionary_;
};

}  // namespace pelmox
