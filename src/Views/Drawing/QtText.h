#pragma once

#include <QString>

#include <string_view>

namespace pelmox {

// Our strings are UTF-8.
inline QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A tooltip that shows `text` as it is: Qt reads a tooltip that looks like markup as rich text,
// so the text is escaped and marked as rich text that says just that.
inline QString plainToolTip(std::string_view text) {
    return QStringLiteral("<qt>") + qtext(text).toHtmlEscaped() + QStringLiteral("</qt>");
}

}  // namespace pelmox
