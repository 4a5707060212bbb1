/*
 * Records and logs each sentence before the early return, so both happen even when nothing is sent
 * to assistive technology.
 */
#include "Views/Shared/AccessibleAnnouncer.h"

#include <QAccessible>

#include "Views/Drawing/QtText.h"

namespace pelmox {

void AccessibleAnnouncer::announce(const std::string& text) {
    last_ = text;
    log_.info("announce: {}", text);
    if (!widget_ || !QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(widget_.data(), qtext(text));
    QAccessible::updateAccessibility(&event);
}

}  // namespace pelmox
