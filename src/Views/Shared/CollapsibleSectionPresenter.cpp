/*
 * Supplies a section's texts, colours and rectangles, and translates its fold state to and from
 * the settings. The state is simply whether sectionId_ is in collapsedSections, so presenters with
 * the same identifier agree. Changes go through setCollapsed(), which edits the record first and
 * saves afterwards.
 */
#include "Views/Shared/CollapsibleSectionPresenter.h"

#include <algorithm>
#include <cmath>

#include "Models/Settings/LiveSettings.h"

namespace pelmox {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const Color& CollapsibleSectionPresenter::rowShade() {
    static const Color color("sectionRowShade", RGBAColor::fromWhite(0, 0.04),
                             RGBAColor::fromWhite(1, 0.025));
    return color;
}

const Color& CollapsibleSectionPresenter::hairline() {
    static const Color color("sectionHairline", RGBAColor::fromWhite(0, 0.12),
                             RGBAColor::fromWhite(1, 0.14));
    return color;
}

// A negative, infinite or NaN bleed becomes 0, so the rectangles below are never narrower than the
// frame.
CollapsibleSectionPresenter::CollapsibleSectionPresenter(std::string title, std::string sectionId,
                                                         bool zebra, double horizontalBleed)
    : title_(std::move(title)),
      sectionId_(std::move(sectionId)),
      zebra_(zebra),
      horizontalBleed_(std::isfinite(horizontalBleed) ? std::max(0.0, horizontalBleed) : 0) {}

QString CollapsibleSectionPresenter::headerText() const {
    return QString::fromStdString(title_).toUpper();
}

QString CollapsibleSectionPresenter::accessibilityName() const {
    return QString::fromStdString(title_);
}

QString CollapsibleSectionPresenter::accessibilityValue(bool collapsed) {
    return collapsed ? QStringLiteral("Collapsed") : QStringLiteral("Expanded");
}

std::optional<Color> CollapsibleSectionPresenter::rowBackground() const {
    if (!zebra_) return std::nullopt;
    return rowShade();
}

// A frame 300 wide with a bleed of 10 gives x = -10 and width 320, ending 10 beyond the right
// edge.
CanvasRect CollapsibleSectionPresenter::backgroundRect(CanvasSize size) const {
    return {-horizontalBleed_, 0, size.width + 2 * horizontalBleed_, size.height};
}

CanvasRect CollapsibleSectionPresenter::hairlineRect(double width) const {
    return {-horizontalBleed_, 0, width + 2 * horizontalBleed_, hairlineHeight};
}

// An identifier missing from the record means expanded.
bool CollapsibleSectionPresenter::isCollapsed(const PelmoxSettings& settings) const {
    return settings.collapsedSections.contains(sectionId_);
}

void CollapsibleSectionPresenter::setCollapsed(LiveSettings& settings, bool collapsed) const {
    settings.settings.modify([&](PelmoxSettings& record) {
        if (collapsed) {
            record.collapsedSections.insert(sectionId_);
        } else {
            record.collapsedSections.erase(sectionId_);
        }
    });
    settings.save();
}

// The target is the opposite of the current snapshot, not of what a widget happens to show.
void CollapsibleSectionPresenter::toggle(LiveSettings& settings) const {
    setCollapsed(settings, !isCollapsed(*settings.settings.snapshot()));
}

}  // namespace pelmox
