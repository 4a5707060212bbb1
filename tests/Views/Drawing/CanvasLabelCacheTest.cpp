#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "Support/QtTestApplication.h"
#include "Utilities/ThemeColors.h"
#include "Views/Drawing/CanvasLabelCache.h"

namespace pelmox {
namespace {

// A label is centred by its measured size, so that size must be the text's own.
TEST(CanvasLabelCacheTest, TheSizeIsTheTextsNotTheMeasuringBox) {
    test::qtApplication();
    CanvasLabelCache cache;
    const auto& label = resolvedLabel(cache, "Adapter", 11, FontWeight::semibold, ThemeColors::blue(), 1, true, 200, 50);
    const double natural = QFontMetricsF(label.font).horizontalAdvance(QStringLiteral("Adapter"));
    EXPECT_NEAR(label.size.width(), natural, 1.5);
    EXPECT_LT(label.size.width(), 100);
    EXPECT_GT(label.size.height(), 0);

    // A text wider than the box wraps within it.
    const std::string longText(80, 'W');
    const auto& wide = resolvedLabel(cache, longText + " " + longText, 11, FontWeight::regular, ThemeColors::blue(), 1,
                                     true, 200, 50);
    EXPECT_EQ(wide.size.width(), 200);
    EXPECT_GT(wide.size.height(), label.size.height());
}

}  // namespace
}  // namespace pelmox
