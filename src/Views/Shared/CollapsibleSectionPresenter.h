#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

struct PelmoxSettings;
class LiveSettings;

// What a collapsible section shows and does, apart from drawing it: a header row (chevron,
// upper-case title, optional accessory) over the section's content, folded away while the
// section's identifier is in the settings' `collapsedSections`. The section keeps no state of its
// own; every change is written to the settings and saved at once.
//
// Geometry is in the section's own frame. The row shading and the hairline at its top reach
// `horizontalBleed` beyond each side of that frame.
class CollapsibleSectionPresenter {
  public:
    static constexpr double defaultHorizontalBleed = 10;
    static constexpr double headerHorizontalPadding = 16;
    static constexpr double headerVerticalPadding = 8;
    static constexpr double headerSpacing = 4;
    static constexpr double accessoryLeadingPadding = 2;
    static constexpr double contentBottomPadding = 16;
    static constexpr double hairlineHeight = 0.5;
    static constexpr std::string_view chevronSymbol = "chevron.right";
    static constexpr FontSpec chevronFont{10, FontWeight::medium};
    // Upper-case, with half a point of tracking.
    static constexpr FontSpec titleFont{12, FontWeight::semibold, FontDesign::standard, false, 0.5};
    static constexpr double chevronOpacity = 0.5;
    static constexpr double titleOpacity = 0.6;
    static constexpr std::string_view accessibilityHint = "Double-tap to toggle";
    // Folding and unfolding: the chevron's turn, the content's fade and the change of height.
    static constexpr double springResponse = 0.125;
    static constexpr double springDamping = 0.9;

    // The foreground of the chevron and title (dimmed by their opacities).
    static const Color& foreground() { return SystemColors::primary(); }
    // The shading of zebra rows and the hairline: the primary colour, fainter in dark.
    static const Color& rowShade();
    static const Color& hairline();

    CollapsibleSectionPresenter(std::string title, std::string sectionId, bool zebra,
                                double horizontalBleed = defaultHorizontalBleed);

    const std::string& title() const { return title_; }
    const std::string& sectionId() const { return sectionId_; }
    bool zebra() const { return zebra_; }
    // The shading moves when a section above appears or goes.
    void setZebra(bool zebra) { zebra_ = zebra; }
    double horizontalBleed() const { return horizontalBleed_; }

    // The title as shown: upper-cased.
    QString headerText() const;
    // The title as given (not upper-cased).
    QString accessibilityName() const;
    static QString accessibilityValue(bool collapsed);
    // Degrees, clockwise: right while collapsed, down while expanded.
    static double chevronRotation(bool collapsed) { return collapsed ? 0 : 90; }

    // No fill unless the row is a zebra row.
    std::optional<Color> rowBackground() const;
    // The shading and the hairline of a section frame of `size`.
    CanvasRect backgroundRect(CanvasSize size) const;
    CanvasRect hairlineRect(double width) const;

    bool isCollapsed(const PelmoxSettings& settings) const;
    // Inserts or removes the identifier (publishing the change), then saves, even when the set
    // already had that state.
    void setCollapsed(LiveSettings& settings, bool collapsed) const;
    void toggle(LiveSettings& settings) const;

  private:
    std::string title_;
    std::string sectionId_;
    bool zebra_;
    double horizontalBleed_;
};

}  // namespace pelmox
