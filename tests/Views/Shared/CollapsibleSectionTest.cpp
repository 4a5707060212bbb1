/*
 * Checks the collapsible section at two levels: the presenter's texts, colours, rectangles and
 * stored state, then real widgets in a window that stays off the display. State runs in a loop: a
 * click, key or accessible action on the header changes the set of collapsed ids in the settings,
 * and the sections with that id fold or unfold to match. A widget test calls window() before
 * addSection(), and show() once its sections are in place.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Support/QtTestApplication.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/CollapsibleSection.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/SettingsFixture.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using Presenter = CollapsibleSectionPresenter;

TEST(CollapsibleSectionPresenterTest, HeaderTextsAndAccessibility) {
    struct Case {
        std::string title;
        QString header;
    };
    // The accented row shows that upper-casing goes by Unicode: é becomes É, where a conversion of
    // ASCII letters alone would leave it small. An empty title gives an empty header.
    const Case cases[] = {
        {"Power Adapter", QStringLiteral("POWER ADAPTER")},
        {"Cell Health", QStringLiteral("CELL HEALTH")},
        {"Énergie café", QStringLiteral("ÉNERGIE CAFÉ")},
        {"", QString()},
    };
    for (const auto& c : cases) {
        const Presenter presenter(c.title, "id", false);
        EXPECT_EQ(presenter.headerText(), c.header);
        EXPECT_EQ(presenter.accessibilityName(), QString::fromStdString(c.title))
            << "the title as passed, not upper-cased";
    }
    EXPECT_EQ(Presenter::accessibilityValue(true), QStringLiteral("Collapsed"));
    EXPECT_EQ(Presenter::accessibilityValue(false), QStringLiteral("Expanded"));
    EXPECT_EQ(Presenter::accessibilityHint, "Double-tap to toggle");
    // The widget tests read the same two numbers back from the chevron: 0 when folded, 90 when
    // unfolded.
    EXPECT_EQ(Presenter::chevronRotation(true), 0);
    EXPECT_EQ(Presenter::chevronRotation(false), 90);
}

TEST(CollapsibleSectionPresenterTest, ShadingHairlineAndBleed) {
    const Presenter zebra("Details", "details", true);
    // The fourth argument is the bleed, the distance the shading and the hairline reach past the
    // content on each side.
    const Presenter plain("Details", "details", false, 0);
    EXPECT_EQ(zebra.horizontalBleed(), 10) << "the default";
    ASSERT_TRUE(zebra.rowBackground().has_value());
    EXPECT_FALSE(plain.rowBackground().has_value()) << "no fill without zebra";

    // One dynamic colour carries both shades: black at 4 % opacity in light, white at 2.5 % in
    // dark.
    const RGBAColor shadeLight = zebra.rowBackground()->resolved(Appearance::light);
    const RGBAColor shadeDark = zebra.rowBackground()->resolved(Appearance::dark);
    EXPECT_EQ(shadeLight, RGBAColor::fromWhite(0, 0.04));
    EXPECT_EQ(shadeDark, RGBAColor::fromWhite(1, 0.025));
    EXPECT_EQ(Presenter::hairline().resolved(Appearance::light), RGBAColor::fromWhite(0, 0.12));
    EXPECT_EQ(Presenter::hairline().resolved(Appearance::dark), RGBAColor::fromWhite(1, 0.14));

    // The bleed counts on both sides: the left edge moves to -10 and the width grows to 300 + 2 *
    // 10 = 320, while the height stays. With a bleed of 0 the rectangle is just the given size.
    EXPECT_EQ(zebra.backgroundRect({300, 40}), (CanvasRect{-10, 0, 320, 40}));
    EXPECT_EQ(zebra.hairlineRect(300), (CanvasRect{-10, 0, 320, 0.5}));
    EXPECT_EQ(plain.backgroundRect({300, 40}), (CanvasRect{0, 0, 300, 40}));
    EXPECT_EQ(plain.hairlineRect(300), (CanvasRect{0, 0, 300, 0.5}));
}

// The presenters are const and look the state up in the settings handed to each call, so a
// toggle() shows in the next isCollapsed() although the presenter itself has not changed.
TEST(CollapsibleSectionPresenterTest, CollapsedStateLivesInTheSettings) {
    test::SettingsFixture fixture;
    fixture.collapse({"details"});
    const Presenter details("Details", "details", false);
    const Presenter empty("Nameless", "", false);
    EXPECT_TRUE(details.isCollapsed(fixture.settings.settings.get()));
    EXPECT_FALSE(empty.isCollapsed(fixture.settings.settings.get()));

    details.toggle(fixture.settings);
    EXPECT_FALSE(details.isCollapsed(fixture.settings.settings.get()));
    EXPECT_EQ(fixture.storedCollapsedSections(), std::set<std::string>{}) << "saved at once";

    empty.setCollapsed(fixture.settings, true);
    EXPECT_EQ(fixture.storedCollapsedSections(), std::set<std::string>{""})
        << "the empty identifier is stored like any other";

    // Setting the state it already has still publishes and saves.
    int published = 0;
    // The subscription starts after the earlier writes, so the count covers just the one below. An
    // expected count of exactly 1 also leaves no room for a call at the moment of subscribing.
    auto counted = fixture.settings.settings.subscribe([&](const PelmoxSettings&) { ++published; });
    empty.setCollapsed(fixture.settings, true);
    EXPECT_EQ(published, 1);
}

// Common ground for the widget tests. Members are destroyed in reverse order, so window_ and its
// sections go before fixture_, whose settings the sections were given.
class CollapsibleSectionTest : public ::testing::Test {
  protected:
    void SetUp() override { test::qtApplication(); }

    // A window holding `sections`, shown off screen, motion reduced unless `animated`.
    QWidget& window(bool animated = false) {
        window_ = std::make_unique<QWidget>();
        environment_ = new HostEnvironment(*window_);
        // Set before any section exists. With motion reduced a fold is complete as soon as the
        // click or key has been handled, so a test can check the result without driving an
        // animation.
        environment_->setReduceMotion(!animated);
        // The layout installs itself on the window, which then owns it. addSection() finds it
        // again through window_->layout(), so it needs window() to have run first.
        new QVBoxLayout(window_.get());
        window_->setFixedWidth(340);
        window_->setAttribute(Qt::WA_DontShowOnScreen);
        return *window_;
    }

    // The window owns the returned section, so the pointer holds until window_ is replaced or
    // destroyed. The builder adds to builds_, which counts for all sections of a test together and
    // tells whether content was built and how often.
    CollapsibleSection* addSection(const std::string& title, const std::string& id,
                                   bool zebra = false, QWidget* accessory = nullptr) {
        auto* section = new CollapsibleSection(
            {title, id, zebra}, fixture_.settings,
            [this, title] {
                ++builds_;
                auto* label = new QLabel(QString::fromStdString(title + " content"));
                label->setObjectName(QStringLiteral("content"));
                return label;
            },
            accessory, window_.get());
        window_->layout()->addWidget(section);
        return section;
    }

    void show() {
        window_->show();
        // Layout work is posted as events; without this the heights read next could still be those
        // from before the layout ran.
        test::processPostedEvents();
    }

    test::SettingsFixture fixture_;
    std::unique_ptr<QWidget> window_;
    HostEnvironment* environment_ = nullptr;
    int builds_ = 0;
};

TEST_F(CollapsibleSectionTest, ACollapsedSectionShowsOnlyItsHeaderAndNeverBuildsItsContent) {
    fixture_.collapse({"powerAdapter"});
    window();
    auto* section = addSection("Power Adapter", "powerAdapter");
    show();
    EXPECT_TRUE(section->isCollapsed());
    EXPECT_EQ(section->content(), nullptr);
    EXPECT_EQ(builds_, 0);
    EXPECT_EQ(section->header().chevron().rotation(), 0);
    // A folded section is exactly as high as its header, so no spacing is left over for the absent
    // content.
    EXPECT_EQ(section->height(), section->header().height());
    EXPECT_EQ(section->header().title().text(), QStringLiteral("POWER ADAPTER"));
    EXPECT_EQ(section->header().title().textFormat(), Qt::PlainText);
}

TEST_F(CollapsibleSectionTest, ClicksAndKeysToggleAndPersistTheSectionId) {
    fixture_.collapse({"details"});
    window();
    auto* section = addSection("Details", "details");
    show();
    const int collapsedHeight = section->height();

    // A click right of the title, on the header's blank part.
    QTest::mouseClick(&section->header(), Qt::LeftButton, {},
                      QPoint(section->header().width() - 5, section->header().height() / 2));
    test::processPostedEvents();
    EXPECT_FALSE(section->isCollapsed());
    ASSERT_NE(section->content(), nullptr);
    EXPECT_TRUE(section->content()->isVisible());
    EXPECT_EQ(section->header().chevron().rotation(), 90);
    EXPECT_GT(section->height(), collapsedHeight);
    EXPECT_EQ(fixture_.storedCollapsedSections(), std::set<std::string>{});

    // The key goes straight to the header widget, so these steps do not depend on which widget has
    // the keyboard focus.
    QTest::keyClick(&section->header(), Qt::Key_Space);
    EXPECT_TRUE(section->isCollapsed());
    EXPECT_EQ(section->content(), nullptr) << "folded content is destroyed";
    EXPECT_EQ(fixture_.storedCollapsedSections(), std::set<std::string>{"details"});

    QTest::keyClick(&section->header(), Qt::Key_Return);
    EXPECT_FALSE(section->isCollapsed());
    // The section started folded and had built nothing: the click accounts for the first build,
    // the Return key for the second.
    EXPECT_EQ(builds_, 2) << "built afresh at each unfolding";

    // A press that ends outside the header is no click.
    QTest::mousePress(&section->header(), Qt::LeftButton, {}, QPoint(5, 5));
    // The release is still delivered to the header, as the widget that took the press; it is the
    // position, y = 500, far below the header's edge, that keeps it from counting as a click.
    QTest::mouseRelease(&section->header(), Qt::LeftButton, {}, QPoint(5, 500));
    EXPECT_FALSE(section->isCollapsed());
}

TEST_F(CollapsibleSectionTest, SectionsWithOneIdFoldTogetherAndFollowOutsideChanges) {
    fixture_.collapse({});
    // Motion has to be allowed here, otherwise the fold would run without the QVariantAnimation
    // this test looks for.
    window(true);
    auto* first = addSection("Details", "details");
    auto* second = addSection("Details again", "details");
    show();
    ASSERT_NE(first->content(), nullptr);

    first->header().toggle();
    // The clicked one animates its fold; the other follows at once.
    EXPECT_NE(first->findChild<QVariantAnimation*>(), nullptr);
    EXPECT_EQ(second->content(), nullptr);
    EXPECT_EQ(second->findChild<QVariantAnimation*>(), nullptr);
    ASSERT_NE(first->content(), nullptr) << "kept until the fold has faded";
    auto* animation = first->findChild<QVariantAnimation*>();
    // Jumping to the end time finishes the animation without waiting for it in real time. The
    // posted events are handled before content() is read, so that the clean-up after the fade has
    // taken place.
    animation->setCurrentTime(animation->duration());
    test::processPostedEvents();
    EXPECT_EQ(first->content(), nullptr);
    EXPECT_EQ(first->header().chevron().rotation(), 0);

    // A write made elsewhere shows at once, without animation.
    fixture_.collapse({});
    // These checks follow the write with no events processed in between, so the content has to be
    // rebuilt during the write itself.
    EXPECT_NE(first->content(), nullptr);
    EXPECT_EQ(first->findChild<QVariantAnimation*>(), nullptr);
    EXPECT_EQ(first->header().chevron().rotation(), 90);
}

TEST_F(CollapsibleSectionTest, TheHeaderIsAnAccessibleButtonWithStateAndActions) {
    fixture_.collapse({"cellHealth"});
    window();
    auto* section = addSection("Cell Health", "cellHealth");
    show();
    // The same interface object is asked again after each action, so its value and state have to
    // come from the section as it stands, not from a copy taken when the interface was made.
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(&section->header());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->role(), QAccessible::Button);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Cell Health"));
    EXPECT_EQ(header->text(QAccessible::Value), QStringLiteral("Collapsed"));
    EXPECT_EQ(header->text(QAccessible::Description), QStringLiteral("Double-tap to toggle"));
    EXPECT_TRUE(header->state().collapsed);
    QAccessibleActionInterface* actions = header->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    // Press and toggle do the same thing: the first unfolds the section, the second folds it
    // again.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(section->isCollapsed());
    EXPECT_EQ(header->text(QAccessible::Value), QStringLiteral("Expanded"));
    EXPECT_TRUE(header->state().expanded);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(section->isCollapsed());
}

TEST_F(CollapsibleSectionTest, OutsideTitlesShowAsTheyAre) {
    const std::string hostile = "<b>x</b><img src=/etc/passwd>";
    window();
    auto* accessory = new TokenLabel(SystemColors::label());
    accessory->setText(QString::fromStdString(hostile));
    auto* section = addSection(hostile, "x", false, accessory);
    show();
    const TokenLabel& title = section->header().title();
    EXPECT_EQ(title.textFormat(), Qt::PlainText);
    // The header upper-cases the tags along with the rest, since to a plain text label they are
    // ordinary characters.
    EXPECT_EQ(title.text(), QStringLiteral("<B>X</B><IMG SRC=/ETC/PASSWD>"));
    // Drawn as text: as wide as the characters, not a bold x and an image.
    EXPECT_GT(title.sizeHint().width(), title.fontMetrics().horizontalAdvance(QStringLiteral("<B>X</B>")));
    EXPECT_TRUE(accessory->isVisible());
}

TEST_F(CollapsibleSectionTest, ZebraRowsAreShadedAcrossTheBleedAndFollowTheAppearance) {
    // Both start folded, so the rendered widget is just the header row and half its height is the
    // middle of that row.
    fixture_.collapse({"a", "b"});
    window();
    auto* zebra = addSection("Zebra", "a", true);
    auto* plain = addSection("Plain", "b", false);
    show();
    // Renders one widget onto a transparent image and reads a pixel. The empty render flags leave
    // out the window background and the child widgets, so the alpha found is what the section
    // paints itself. The palette is set on the whole window, from where the section inherits it,
    // and this is how the appearance changes between calls.
    const auto pixel = [](QWidget* widget, Appearance appearance, QPoint at) {
        widget->window()->setPalette(paletteFor(appearance));
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image.pixelColor(at);
    };
    // x = 1 lies within the 10 points of bleed at the left, and half the height stays clear of the
    // hairline at the top.
    const QPoint edgeMiddle(1, zebra->height() / 2);
    // The tolerance covers the rounding to 8 bits: 0.04 * 255 = 10.2 is stored as 10, which reads
    // back as about 0.039.
    EXPECT_NEAR(pixel(zebra, Appearance::light, edgeMiddle).alphaF(), 0.04, 0.01)
        << "shaded into the bleed";
    EXPECT_NEAR(pixel(zebra, Appearance::dark, edgeMiddle).alphaF(), 0.025, 0.01);
    EXPECT_EQ(pixel(plain, Appearance::light, edgeMiddle).alpha(), 0) << "no fill";
    // The hairline is half a point high at y = 0, so the top pixel row has to show some alpha; how
    // much depends on how the half point is drawn.
    EXPECT_GT(pixel(plain, Appearance::light, QPoint(1, 0)).alpha(), 0) << "the hairline";
}

}  // namespace
}  // namespace pelmox
