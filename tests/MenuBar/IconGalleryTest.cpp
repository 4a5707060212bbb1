/*
 * Checks gallery entries without a person looking at them. Icon entries are rendered and measured
 * against stored pictures, the popover entry has to come out dark even when light is asked for,
 * and whole-popover pages have to start with the charge limit section. Entries are chosen by name,
 * so the two tests that loop over a group end with a count; without it a renamed group would pass
 * with nothing checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <QImage>

#include "GalleryCatalog.h"
#include "MenuBar/PopoverWindow.h"
#include "Support/QtTestApplication.h"
#include "Views/Popover/PopoverContentView.h"

namespace pelmox {
namespace {

// Pictures are compared with a tolerance, not pixel for pixel: font hinting and antialiasing may
// move a few edge pixels.
struct Difference {
    double meanPerChannel = 0;   // 0-255
    double fractionOfPixels = 0;  // pixels off by more than 48 in a channel
};

// Both images must have the same, non-zero size, because the loops run over the actual image and
// read the expected one at the same coordinates. Example: 22 x 22 pixels with five of them off by
// 60 in red alone give a sum of 300, a mean of 300 / (4 x 484) = 0.155 and a fraction of 5 / 484 =
// 0.010.
Difference compare(const QImage& actualImage, const QImage& expectedImage) {
    const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32);
    const QImage expected = expectedImage.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int far = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QColor a = actual.pixelColor(x, y);
            const QColor e = expected.pixelColor(x, y);
            const int channels[] = {std::abs(a.red() - e.red()), std::abs(a.green() - e.green()),
                                    std::abs(a.blue() - e.blue()),
                                    std::abs(a.alpha() - e.alpha())};
            // The worst channel decides, so a pixel counts as far once however many channels
            // differ; a difference of exactly 48 does not count.
            int worst = 0;
            for (int channel : channels) {
                sum += channel;
                worst = std::max(worst, channel);
            }
            if (worst > 48) ++far;
        }
    }
    // A double, so that far / pixels below is a fraction and not an integer division that drops to
    // 0.
    const double pixels = static_cast<double>(actual.width()) * actual.height();
    return {sum / (4 * pixels), far / pixels};
}

// Each icon style, light and dark, against the picture a person checked (written by
// `pelmox-gallery --out tests/fixtures/gallery 'icon-*'`).
TEST(IconGalleryTest, EveryIconStyleMatchesItsCheckedPicture) {
    test::qtApplication();
    int compared = 0;
    for (const auto& entry : gallery::galleryEntries()) {
        if (!entry.name.starts_with("icon-")) continue;
        for (auto appearance : {Appearance::light, Appearance::dark}) {
            const std::string file = gallery::galleryFileName(entry, appearance);
            SCOPED_TRACE(file);
            const QImage expected(QString::fromStdString(PELMOX_GALLERY_FIXTURE_DIR "/" + file));
            ASSERT_FALSE(expected.isNull()) << "missing reference picture";
            const QImage actual = gallery::renderGalleryEntry(entry, appearance);
            // A different size has to end the test here, before compare() reads both images at the
            // same coordinates.
            ASSERT_EQ(actual.size(), expected.size());
            const Difference difference = compare(actual, expected);
            // The two limits catch different faults: the mean a slight shift over the whole
            // picture, the fraction a small area that changed strongly. In a 100 x 100 picture 199
            // far pixels pass and 200 fail.
            EXPECT_LT(difference.meanPerChannel, 3.0);
            EXPECT_LT(difference.fractionOfPixels, 0.02);
            ++compared;
        }
    }
    // 14 icon entries in two appearances; adding or dropping an icon entry means changing this
    // number.
    EXPECT_EQ(compared, 28);
}

// The popover keeps its dark appearance whatever the system's: one picture, dark.
TEST(IconGalleryTest, ThePopoverIsRenderedDarkOnly) {
    test::qtApplication();
    const gallery::GalleryEntry* popover = gallery::findGalleryEntry("popover");
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(gallery::galleryAppearances(*popover), std::vector<Appearance>{Appearance::dark});
    // Light is asked for on purpose. The sample is taken at mid-width, 8 pixels above the lower
    // edge.
    const QImage asked = gallery::renderGalleryEntry(*popover, Appearance::light);
    EXPECT_LT(asked.pixelColor(asked.width() / 2, asked.height() - 8).lightness(), 64);
    for (const auto& entry : gallery::galleryEntries()) {
        if (entry.name.starts_with("icon-")) {
            EXPECT_EQ(gallery::galleryAppearances(entry).size(), 2u) << entry.name;
        }
    }
}

// The gallery shows what the program shows: its whole-popover pages lead with Charge Limit.
TEST(IconGalleryTest, WholePopoverPagesLeadWithTheChargeLimitSection) {
    test::qtApplication();
    int pages = 0;
    for (const auto& entry : gallery::galleryEntries()) {
        if (entry.name != "popover" && !entry.name.starts_with("popover-facts-") &&
            !entry.name.starts_with("popover-open-")) {
            continue;
        }
        SCOPED_TRACE(entry.name);
        // Declared before the page, so it is destroyed after the page that was made with it.
        gallery::GalleryWorkspace workspace;
        std::unique_ptr<QWidget> page = entry.make(workspace);
        auto* window = dynamic_cast<PopoverWindow*>(page.get());
        ASSERT_NE(window, nullptr);
        auto* content = dynamic_cast<PopoverContentView*>(window->content());
        ASSERT_NE(content, nullptr);
        // No event loop runs here, so the content is refreshed by hand before its plan is read.
        content->refreshNow();
        ASSERT_FALSE(content->plan().sections.empty());
        EXPECT_EQ(content->plan().sections.front().section, PopoverSection::chargeLimit);
        EXPECT_NE(content->section(PopoverSection::chargeLimit), nullptr);
        ++pages;
    }
    EXPECT_EQ(pages, 8);
}

}  // namespace
}  // namespace pelmox
