/*
 * Checks the small shared views: the history notice, status badges, container borders, symbols and
 * the gallery pages built from them. Pure rules, such as when the notice appears and how high it
 * must be, are tested on plain values, while the widgets are measured through size hints and
 * geometry. Where the painted result matters, picture() renders a widget into a transparent image
 * and single pixels are read from it. Changes to a setting or type size are checked right after
 * they are made, so the widgets must follow them without waiting for the event loop.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QImage>
#include <QVBoxLayout>

#include "GalleryBlocks.h"
#include "Models/Settings/ContainerBorderStore.h"
#include "Support/QtTestApplication.h"
#include "Utilities/ThemeColors.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/ContainerBorder.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/SettingsFixture.h"
#include "Views/Shared/SevenDayHistoryNotice.h"
#include "Views/Shared/StatusBadge.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

class BlocksTest : public ::testing::Test {
  protected:
    void SetUp() override { test::qtApplication(); }
};

// Renders with DrawChildren alone, leaving out the window background, so a pixel where nothing was
// painted keeps alpha 0. The border test relies on this to tell a line from bare ground.
QImage picture(QWidget& widget, Appearance appearance = Appearance::light) {
    widget.setPalette(paletteFor(appearance));
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Needs no fixture, as it touches no widgets. With a minimum of 80, content of 40 gives 80 and
// content of 95 gives 95; a negative minimum counts as 0.
TEST(SevenDayHistoryNoticeModelTest, ShownForLongWindowsUntilADayOfHistory) {
    using enum HistoryTimeScale;
    for (auto scale : {tenMinutes, oneHour, twelveHours, today, sevenDays, thirtyDays}) {
        const bool longWindow = scale == sevenDays || scale == thirtyDays;
        EXPECT_EQ(showsSevenDayHistoryNotice(scale, false), longWindow) << int(scale);
        EXPECT_FALSE(showsSevenDayHistoryNotice(scale, true)) << int(scale);
    }
    EXPECT_EQ(SevenDayHistoryNoticeModel().minHeight(), 120);
    EXPECT_EQ(SevenDayHistoryNoticeModel(80).height(40), 80);
    EXPECT_EQ(SevenDayHistoryNoticeModel(80).height(95), 95) << "the content is never clipped";
    EXPECT_EQ(SevenDayHistoryNoticeModel(-5).minHeight(), 0);
}

TEST_F(BlocksTest, NoticeKeepsItsMinimumHeightAndGrowsWhenTheTextWraps) {
    struct Case {
        int width;
        double minHeight;
    };
    // Carries the height from one case to the next. The last two cases share a minimum of 40, so
    // the growth from width 160 to 90 can only come from the text.
    int previousHeight = 0;
    for (const auto& c : {Case{340, 120}, Case{160, 40}, Case{90, 40}}) {
        SCOPED_TRACE(c.width);
        QWidget window;
        new QVBoxLayout(&window);
        // Removes the window's own margins, so that the 12 points each side measured below belong
        // to the notice.
        window.layout()->setContentsMargins(0, 0, 0, 0);
        auto* notice = new SevenDayHistoryNotice(c.minHeight, &window);
        window.layout()->addWidget(notice);
        window.setFixedWidth(c.width);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        // As a parent layout places it: the height its width needs.
        window.resize(c.width, window.layout()->totalHeightForWidth(c.width));
        test::processPostedEvents();

        const TokenLabel& label = notice->label();
        EXPECT_EQ(label.text(), QStringLiteral("7D window populates after 24 hours of data."));
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(label.font().pixelSize(), 12);
        EXPECT_EQ(notice->symbol().symbolName(), "clock.arrow.circlepath");
        EXPECT_EQ(notice->symbol().height(), 18);
        EXPECT_GE(notice->height(), c.minHeight);
        // Everything shows: the text has all the lines it needs.
        EXPECT_GE(label.height(), label.heightForWidth(label.width()));
        EXPECT_LE(label.geometry().bottom(), notice->height());
        // At 340 the label may be at most 316 wide, which is 340 less twice 12.
        EXPECT_LT(label.width(), c.width - 23) << "12 points each side";
        if (c.width == 340) {
            EXPECT_EQ(notice->height(), 120);
            // Centred: as much room above the symbol as below the text.
            const int above = notice->symbol().y();
            // QRect::bottom() is the last row inside the rectangle, one less than y plus height,
            // hence the extra 1 to get the true gap.
            const int below = notice->height() - label.geometry().bottom() - 1;
            EXPECT_NEAR(above, below, 2);
        } else {
            EXPECT_GT(notice->height(), c.minHeight) << "the content is taller than the minimum";
        }
        if (c.width == 90) {
            EXPECT_GT(notice->height(), previousHeight) << "narrower wraps onto more lines";
        }
        previousHeight = notice->height();
    }
}

TEST_F(BlocksTest, BadgeLabelIsPlainTextInTheForegroundOfItsFill) {
    // Looks like rich text on purpose: the badge has to show, announce and measure it character by
    // character.
    const QString hostile = QStringLiteral("<b>x</b><img src=/etc/passwd>");
    StatusBadge badge(hostile, {ThemeColors::blue(), std::nullopt}, {11, FontWeight::semibold});
    EXPECT_EQ(badge.text(), hostile);
    EXPECT_EQ(badge.accessibleName(), hostile);
    // The text's width plus 12 of padding, rounded up so that a fractional width does not cut the
    // last character.
    EXPECT_EQ(badge.sizeHint().width(),
              static_cast<int>(std::ceil(QFontMetricsF(badge.font()).horizontalAdvance(hostile) + 12)))
        << "the markup is measured as characters";

    const Color white = Color::fixed("white", RGBAColor::fromWhite(1));
    StatusBadge light(QStringLiteral("A"), {white, std::nullopt}, {11});
    // With no foreground given, a white fill gets black text, even in the dark appearance;
    // setForeground() then replaces that choice.
    EXPECT_EQ(light.foreground().resolved(Appearance::dark), RGBAColor::fromWhite(0));
    light.setForeground(ThemeColors::red());
    EXPECT_EQ(light.foreground(), ThemeColors::red());
}

TEST_F(BlocksTest, ABadgesOutlineLiesInsideIt) {
    const Color black = Color::fixed("black", RGBAColor::fromWhite(0));
    const Color red = Color::fixed("red", {1, 0, 0, 1});
    StatusBadge plain(QStringLiteral("Limit 80%"), {black, std::nullopt}, {11});
    StatusBadge outlined(QStringLiteral("Limit 80%"), {black, red}, {11});
    EXPECT_EQ(plain.sizeHint(), outlined.sizeHint());
    // The rectangle is inset by 0.25 on each side, 0.25 + 39.5 + 0.25 = 40, so a line up to half a
    // point wide centred on it stays within the badge.
    EXPECT_EQ(StatusBadgeStyle::strokeRect({40, 16}), (CanvasRect{0.25, 0.25, 39.5, 15.5}));
    // The padding adds 12 to the width and 4 to the height: 28 × 12 becomes 40 × 16.
    EXPECT_EQ(StatusBadgeStyle::badgeSize({28, 12}), (CanvasSize{40, 16}));

    // The badge is in no layout, so it has to be given its size before picture() makes an image of
    // that size.
    outlined.resize(outlined.sizeHint());
    const QImage image = picture(outlined);
    // The fill is black, so red in the top row has to come from the outline.
    const QColor middleOfTopEdge = image.pixelColor(image.width() / 2, 0);
    EXPECT_GT(middleOfTopEdge.red(), 40) << "the outline is drawn on the badge's own pixels";
}

TEST_F(BlocksTest, ContainerBorderShowsWhileTheSettingIsOnAndChangesNoLayout) {
    test::SettingsFixture fixture;
    ContainerBorderStore store(fixture.settings);
    const Color red = Color::fixed("red", {1, 0, 0, 1});

    QWidget card;
    auto* layout = new QVBoxLayout(&card);
    layout->addWidget(new TokenLabel(SystemColors::label()));
    // Taken before the border is attached, to compare the card's hint with and without it.
    const QSize before = card.sizeHint();
    auto* border = ContainerBorder::attach(card, 6, red, 1, store);
    EXPECT_EQ(card.sizeHint(), before) << "adds no space";
    card.resize(120, 60);
    card.setAttribute(Qt::WA_DontShowOnScreen);
    // A child of a hidden widget is never visible, so the card must be shown first or the check
    // that the border is hidden would prove nothing.
    card.show();
    test::processPostedEvents();
    EXPECT_FALSE(border->isVisible()) << "the setting is off by default";
    EXPECT_EQ(picture(card).pixelColor(60, 0).alpha(), 0);

    // No events are processed after this, so the store has to pass the change on to the border
    // during the call.
    fixture.settings.settings.modify([](PelmoxSettings& s) { s.showContainerBorders = true; });
    EXPECT_TRUE(border->isVisible());
    EXPECT_EQ(border->geometry(), card.rect());
    const QImage image = picture(card);
    EXPECT_GT(image.pixelColor(60, 0).red(), 200) << "a 1-point line inside the top edge";
    EXPECT_EQ(image.pixelColor(60, 1).alpha(), 0) << "and no wider";
    // The left edge, halfway down the 60-point card, shows that the line runs along the side too.
    EXPECT_GT(image.pixelColor(0, 30).red(), 200);

    card.resize(200, 80);
    EXPECT_EQ(border->geometry(), card.rect()) << "follows the card's size";
    EXPECT_TRUE(border->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(BlocksTest, SymbolsScaleWithTheirWindowsTypeSize) {
    QWidget window;
    // The symbol is given no type size of its own; it takes it from the environment of the window
    // it is a child of.
    auto* environment = new HostEnvironment(window);
    auto* symbol = new SymbolView("chevron.right", {10, FontWeight::medium},
                                  SystemColors::primary(), 0.5, &window);
    EXPECT_EQ(symbol->sizeHint(), QSize(10, 10));
    environment->setDynamicTypeSize(DynamicTypeSize::accessibility5);
    // The same 10-point symbol reports 21 as soon as the size changes, so the hint must not keep
    // the earlier scale.
    EXPECT_EQ(symbol->sizeHint(), QSize(21, 21));
}

// Each gallery page of the building blocks renders in both appearances.
TEST_F(BlocksTest, GalleryPagesRender) {
    int pages = 0;
    for (const auto& entry : gallery::buildingBlockEntries()) {
        ++pages;
        for (auto appearance : {Appearance::light, Appearance::dark}) {
            const QImage image = gallery::renderGalleryEntry(entry, appearance);
            // The image must be at least 180 × 80 pixels, so a page that collapses to almost
            // nothing fails.
            EXPECT_GE(image.width(), 90 * 2) << entry.name;
            EXPECT_GE(image.height(), 40 * 2) << entry.name;
        }
    }
    // Guards against an empty or shortened list, which the loop alone would pass. Adding or
    // removing a gallery entry means changing this number.
    EXPECT_EQ(pages, 15);
}

}  // namespace
}  // namespace pelmox
