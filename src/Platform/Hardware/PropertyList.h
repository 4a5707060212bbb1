#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Hardware/PropertyValue.h"

namespace pelmox {

// XML property lists, as the system's tools print them with "-xml": a <plist> element holding
// one value of <dict> (with <key>s), <array>, <string>, <integer>, <real>, <true/>, <false/>,
// <date> or <data>. Dates are kept as their text, data as bytes.

// The root value; no value when `xml` is not a well-formed property list (unknown elements,
// unbalanced tags, numbers that do not parse, nesting deeper than 200 levels).
std::optional<PropertyValue> parsePropertyListXml(std::string_view xml);

// `value` as an XML property list document; dictionaries in key order.
std::string propertyListXml(const PropertyValue& value);

}  // namespace pelmox
