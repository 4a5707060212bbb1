/*
 * Checks how a font spec, a type size and a text multiplier combine into a whole-pixel font, and
 * how widgets pick those values up from a host above them. The first tests call the scaling
 * functions directly. The later ones put a HostEnvironment on a widget, change it or its text
 * scale, and read the result back from descendants, so they depend on the order in which
 * environment, parent and font are set up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include "Models/Settings/TextScaleStore.h"
#include "Support/QtTestApplication.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {
namespace {

using enum DynamicTypeSize;

class FontScalingTest : public ::testing::Test {
  protected:
    // Widgets and fonts need a QApplication before they are created, so it is obtained ahead of
    // each test body.
    void SetUp() override { test::qtApplication(); }
};

TEST_F(FontScalingTest, FontsCarryTheScaledSizeWeightAndDesign) {
    EXPECT_EQ(scaledFont(FontSpec{13}, large, 1.0).pixelSize(), 13);
    EXPECT_EQ(scaledFont(FontSpec{10}, accessibility5, 1.0).pixelSize(), 21);
    // Type size and multiplier both apply before rounding: 16 x 1.25 = 20, and 20 x 0.88 for
    // xSmall = 17.6, which rounds up to 18.
    EXPECT_EQ(scaledFont(FontSpec{16}, xSmall, 1.25).pixelSize(), 18) << "17.6, whole pixels";
    EXPECT_EQ(scaledFont(FontSpec{12, FontWeight::semibold}, large, 1).weight(), QFont::DemiBold);
    EXPECT_EQ(scaledSystemFont(10, FontWeight::bold, FontDesign::standard, 2).pixelSize(), 20);
}

// Whatever fonts the machine has: the monospaced design is fixed pitch whenever the database
// knows a fixed-pitch family, and the serif design is DejaVu Serif or fontconfig's serif.
TEST_F(FontScalingTest, DesignsPickFamiliesTheFontDatabaseReportsAsSuch) {
    const QStringList families = QFontDatabase::families();
    const bool anyFixedPitch = std::any_of(families.begin(), families.end(),
                                           [](const QString& family) { return QFontDatabase::isFixedPitch(family); });
    const QFont mono = scaledFont(FontSpec{12, FontWeight::regular, FontDesign::monospaced}, large, 1);
    // QFontInfo describes the font Qt resolved, while QFont only repeats the request. With no
    // fixed-pitch family installed, any_of gives false and the resolved font must report false as
    // well.
    EXPECT_EQ(QFontInfo(mono).fixedPitch(), anyFixedPitch) << QFontInfo(mono).family().toStdString();

    const QFont serif = scaledFont(FontSpec{12, FontWeight::regular, FontDesign::serif}, large, 1);
    const QString expected = families.contains(QStringLiteral("DejaVu Serif"))
                                 ? QStringLiteral("DejaVu Serif")
                                 : QFontInfo(QFont(QStringLiteral("serif"))).family();
    EXPECT_EQ(QFontInfo(serif).family(), expected);
}

TEST_F(FontScalingTest, WidgetsFollowTheirHostsTypeSizeAndTextScale) {
    // Declared before host, so it is destroyed after host and its children.
    TextScaleStore textScale;
    QWidget host;
    auto* environment = new HostEnvironment(host, large, textScale);
    auto* layout = new QVBoxLayout(&host);
    auto* label = new QLabel(&host);
    layout->addWidget(label);
    setScaledFont(*label, FontSpec{12});
    EXPECT_EQ(label->font().pixelSize(), 12);
    EXPECT_EQ(HostEnvironment::of(*label), environment);

    int changes = 0;
    // Counting starts after the set-up. The new type size and the new multiplier add one each (12
    // becomes 18, then 18 x 1.5 = 27), and repeating accessibility2 adds nothing, which leaves 2.
    auto counted = environment->changed.connect([&] { ++changes; });
    environment->setDynamicTypeSize(accessibility2);
    EXPECT_EQ(label->font().pixelSize(), 18);
    textScale.multiplier.set(1.5);
    EXPECT_EQ(label->font().pixelSize(), 27);
    environment->setDynamicTypeSize(accessibility2);
    EXPECT_EQ(changes, 2) << "an unchanged type size is no change";
}

TEST_F(FontScalingTest, AWidgetBuiltApartTakesTheSizeOfTheWindowItJoins) {
    QWidget host;
    new HostEnvironment(host, xxxLarge);
    auto* layout = new QVBoxLayout(&host);

    // Built without a parent, as content made on demand is, then put into the window.
    auto content = std::make_unique<QWidget>();
    auto* inner = new QLabel(content.get());
    setScaledFont(*inner, FontSpec{10});
    EXPECT_EQ(inner->font().pixelSize(), 10) << "no environment yet";
    // The layout belongs to host, so adding the widget makes host its parent and owner; release()
    // keeps the unique_ptr from deleting it too.
    layout->addWidget(content.release());
    // show() gets the widgets polished, and this attribute keeps the window off the screen
    // meanwhile.
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    EXPECT_EQ(inner->font().pixelSize(), 12) << "1.24 x 10, polished inside the host";

    // A nested host wins over the outer one.
    auto* nested = new QWidget(&host);
    // The nearer xSmall gives 25 x 0.88 = 22; the outer xxxLarge would give 25 x 1.24 = 31.
    new HostEnvironment(*nested, xSmall);
    auto* small = new QLabel(nested);
    setScaledFont(*small, FontSpec{25});
    EXPECT_EQ(small->font().pixelSize(), 22);
}

TEST_F(FontScalingTest, ReduceMotionIsOffUnlessTheWindowSaysSo) {
    QWidget host;
    auto* child = new QWidget(&host);
    // With no environment above it the child gets the defaults. One installed later is found as
    // well, so the answer is not fixed when the child is built.
    EXPECT_FALSE(reduceMotionOf(*child));
    EXPECT_EQ(dynamicTypeSizeOf(*child), large);
    auto* environment = new HostEnvironment(host);
    environment->setReduceMotion(true);
    EXPECT_TRUE(reduceMotionOf(*child));
}

}  // namespace
}  // namespace pelmox
