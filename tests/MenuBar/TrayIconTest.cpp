/*
 * Judges tray icons by their pixels rather than by how they are drawn. Icons are rendered at real
 * tray sizes, the near-white pixels are taken as the digits, and their extent tells how tall the
 * number is and which rows belong to it. The same extent then splits the icon into a number part
 * and a mark part for the contrast check on several panel colours. The last test counts the
 * process's threads around the drawing.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "MenuBar/TrayIcon.h"
#include "Support/QtTestApplication.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

// The rows and columns that hold near-white pixels: the digits.
struct Extent {
    // Inclusive pixel positions, with -1 for nothing found; rows 1 to 11 are 11 high, and no ink
    // gives 0.
    int top = -1, bottom = -1, left = -1, right = -1;
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
    int width() const { return left < 0 ? 0 : right - left + 1; }
};

Extent digitInk(const QImage& image) {
    Extent e;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel must be both nearly opaque and nearly white, which leaves out soft edges and
            // dark outlines.
            if (c.alpha() < 200 || c.lightness() < 200) continue;
            // Rows are visited from the top, so the first hit fixes the top and the latest one the
            // bottom; columns start over in each row and need min and max.
            if (e.top < 0) e.top = y;
            e.bottom = y;
            e.left = e.left < 0 ? x : std::min(e.left, x);
            e.right = std::max(e.right, x);
        }
    }
    return e;
}

// Paints the icon over an opaque panel, so transparent and half-transparent pixels take the colour
// a user would see.
QImage onPanel(const QImage& icon, const QColor& panel) {
    QImage image(icon.size(), QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    painter.drawImage(0, 0, icon);
    return image;
}

// The largest difference in lightness from the panel within rows [top, bottom].
int strongestContrast(const QImage& image, const QColor& panel, int top, int bottom) {
    int best = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, std::abs(image.pixelColor(x, y).lightness() - panel.lightness()));
    return best;
}

int threadCount() {
    // Linux lists one directory per thread here. Names starting with a dot are the directory's own
    // entries and are skipped; -1 means it could not be opened.
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
    ::closedir(tasks);
    return count;
}

class TrayIconTest : public ::testing::Test {
  protected:
    TrayIconTest() { test::qtApplication(); }
    // Mark and colour are fixed, so the results differ by number and size alone.
    static QImage render(const std::string& number, double side = 22) {
        QImage image = renderTrayIcon({number, TrayMark::bolt, ThemeNSColors::blue()}, side, 1);
        return image.convertToFormat(QImage::Format_ARGB32);
    }
};

TEST_F(TrayIconTest, DigitsAreAtLeastElevenPixelsTallAndFitTheSquare) {
    for (const std::string number : {"8", "50", "141"}) {
        for (const double side : {22.0, 24.0}) {
            const QImage image = render(number, side);
            ASSERT_EQ(image.size(), QSize(static_cast<int>(side), static_cast<int>(side)));
            const Extent ink = digitInk(image);
            EXPECT_GE(ink.height(), 11) << number << " at " << side;
            // Row 13 at 22 pixels and row 14 at 24, which leaves the lower part to the mark and
            // bar.
            EXPECT_LE(ink.bottom, side / 2 + 2) << "the number stands on the top rows";
            EXPECT_GE(ink.left, 0);
            EXPECT_LT(ink.right, side);
        }
    }
    // Squeezing keeps three digits at more than nine tenths of the width of two; a dropped digit
    // would make the number clearly narrower.
    EXPECT_GT(digitInk(render("141")).width(), digitInk(render("50")).width() * 0.9)
        << "three digits are squeezed, not dropped";
}

TEST_F(TrayIconTest, ReadsOnDarkAndLightPanelsOverATransparentBackground) {
    const QImage icon = render("50");
    int transparent = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) transparent += icon.pixelColor(x, y).alpha() == 0;
    // For 22 x 22 pixels the limit is 484 x 15 / 100 = 72, so at least 73 must be fully
    // transparent.
    EXPECT_GT(transparent, icon.width() * icon.height() * 15 / 100) << "no square of its own";

    // Measured on the bare icon: on the light panels the background itself would pass as
    // near-white ink.
    const Extent ink = digitInk(icon);
    for (const QColor panel : {QColor(0xdd, 0xdd, 0xdd), QColor(0xf5, 0xf5, 0xf5), QColor(0x20, 0x20, 0x20),
                               QColor(0x30, 0x38, 0x48)}) {
        const QImage shown = onPanel(icon, panel);
        // White digits alone cannot reach this on a light panel: against 0xf5 (245) some pixel
        // must have a lightness of 95 or less, so a dark edge has to be there. Against 0x20 (32)
        // the digits themselves supply 182 or more.
        EXPECT_GE(strongestContrast(shown, panel, ink.top, ink.bottom), 150) << panel.name().toStdString();
        // The mark and bar row stands out too.
        EXPECT_GE(strongestContrast(shown, panel, ink.bottom + 2, icon.height() - 1), 80)
            << panel.name().toStdString();
    }
}

TEST_F(TrayIconTest, TheIconCarriesTheSizesTraysAskFor) {
    const QIcon icon = makeTrayIcon({"50", TrayMark::down, ThemeNSColors::orange()});
    const QList<QSize> sizes = icon.availableSizes();
    for (const QSize side : {QSize(22, 22), QSize(24, 24), QSize(44, 44), QSize(48, 48)}) {
        EXPECT_TRUE(sizes.contains(side)) << side.width();
    }
}

// Qt's raster engine hands translucent fills of many spans to a pool of threads of its own; an
// icon redrawn whenever its number changes would wake (and start) them for every stroke.
TEST_F(TrayIconTest, DrawingEveryPictureStartsNoThread) {
    // One content for each kind of picture, since they are drawn with different shapes.
    TrayIconContent bar{"73", TrayMark::bolt, ThemeNSColors::green()};
    bar.level = 0.73;
    TrayIconContent number{"100", TrayMark::dash, ThemeNSColors::blue(), TrayPicture::number};
    TrayIconContent gauge{"", TrayMark::dash, ThemeNSColors::blue(), TrayPicture::gauge};
    gauge.gauge = {120, ThemeNSColors::orange()};
    // Threads of Qt's pool stay idle for a while before they end, so one started by the drawing
    // would still be there for the second count.
    const int before = threadCount();
    for (const auto& content : {bar, number, gauge}) {
        const QIcon icon = makeTrayIcon(content);
        EXPECT_FALSE(icon.isNull());
    }
    EXPECT_EQ(threadCount(), before);
}

}  // namespace
}  // namespace pelmox
