/*
 * Renders symbols by name into small transparent images and judges them by the alpha and colour of
 * their pixels. One group of checks ties names to drawings: the names gathered from view models
 * and device types must be registered, and an unregistered name must give one shared fallback
 * picture. The other group looks at the drawing itself: it stays in its square, keeps its holes,
 * takes the given tint and leaves the painter's state alone. The last test compares the symbol
 * families with each other, so that a name has a single drawing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <QImage>
#include <QPainter>

#include "Models/Devices/ConnectionType.h"
#include "Models/Devices/USBDevice.h"
#include "Models/Devices/WirelessDevice.h"
#include "Support/QtTestApplication.h"
#include "ViewModels/Charts/Live/ComponentPowerBreakdown.h"
#include "ViewModels/Dashboard/AdapterCardValues.h"
#include "ViewModels/Dashboard/BatteryCardValues.h"
#include "ViewModels/Dashboard/CardBodyValues.h"
#include "ViewModels/PowerViewModel/DisplayState.h"
#include "ViewModels/Shared/DeviceTopologyList.h"
#include "Views/Drawing/SymbolDrawing.h"
#include "Views/Drawing/SymbolIcon.h"

namespace pelmox {
namespace {

// Twice the side of the symbol's square, which leaves a 12-pixel margin on each side where stray
// ink can be counted.
constexpr int kSide = 48;

// The symbol drawn in black into the middle 24 × 24 of a transparent 48 × 48 image.
QImage drawn(std::string_view name, bool* known = nullptr) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const bool found = drawSymbol(painter, name, QRectF(12, 12, 24, 24), Qt::black);
    // Callers that only want the picture pass no pointer; the others learn whether the name was
    // found or the fallback was drawn.
    if (known) *known = found;
    return image;
}

// Counts pixels with any alpha at all, so faint antialiased edges count as ink. QRect's bottom()
// and right() are the last row and column inside the area, hence <=: a square at 12 with side 24
// covers 12 to 35. The area must lie within the image.
int inkInside(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return count;
}

// Every name a view of the application asks the registry for.
std::set<std::string> namesTheViewsUse() {
    // A set, since several types, cards and rows may share a symbol and one check per name is
    // enough.
    std::set<std::string> names{
        std::string(ComponentPowerBreakdown::emptySymbol),
        std::string(DeviceTopologyList::emptySymbol),
        "display", "keyboard", "magicmouse", "rectangle.and.hand.point.up.left", "airpods", "headphones",
        "network", "chevron.right", "clock.arrow.circlepath",
    };
    using T = USBDevice::DeviceType;
    // The enum values here and in the next two loops are listed by hand, so a value added to one
    // of these enums is checked only once it is added here too.
    for (auto type : {T::hub, T::storage, T::audio, T::hid, T::camera, T::printer, T::network, T::smartCard,
                      T::wireless, T::vendor, T::unknown}) {
        names.emplace(sfSymbol(type));
    }
    using C = WirelessDevice::Category;
    for (auto category : {C::mouse, C::keyboard, C::trackpad, C::gameController, C::other}) {
        names.emplace(sfSymbol(category));
    }
    using K = ConnectionType;
    for (auto type : {K::magsafe3, K::thunderbolt5, K::thunderbolt4, K::thunderbolt3, K::usbCPD, K::usbC, K::unknown}) {
        names.emplace(sfSymbol(type));
    }
    for (std::int64_t percent : {100, 80, 55, 30, 10}) names.insert(DeviceTopologyList::batteryChip(percent).symbol);
    // The dashboard cards' rows, connected and unplugged, with lifetime figures and every factor.
    DisplayState display = DisplayState::loading();
    // Adapter details and lifetime figures are filled in before the cards are built, because the
    // icons are read from the rows the cards return and a row left out would leave its icon
    // unchecked.
    BatteryDiagnostics diagnostics;
    AdapterInfo adapter;
    adapter.cableType = CableType::active;
    adapter.dataSpeed = "40 Gb/s";
    adapter.pdSpecRevision = "PD 3.1";
    adapter.chargingPort = 1;
    diagnostics.adapterInfo = adapter;
    diagnostics.lifetimeStats = LifetimeStats{};
    display.diagnostics = diagnostics;
    display.wallPowerText = "60 W";
    display.adapterEfficiencyText = "90%";
    display.connectionType = ConnectionType::usbC;
    PowerState plugged;
    plugged.externalConnected = true;
    plugged.adapterWatts = 60;
    // The adapter card is built twice, once with external power at 60 W and once with no power
    // state, to gather the icons of both forms.
    const MetricCardContent cards[] = {
        BatteryCardValues::batteryCard(display, PowerState{}, 0), BatteryCardValues::lifetimeCard(display),
        AdapterCardValues::adapterCard(plugged, display, 0), AdapterCardValues::adapterCard(std::nullopt, display, 0)};
    for (const MetricCardContent& card : cards) {
        for (const MetricRowContent& row : card.rows()) names.insert(row.icon);
    }
    const std::map<std::string, std::string> factors = {{"Charge Depth", ""}, {"Temperature", ""},
        {"High SoC Exposure", ""}, {"Cycle Pattern", ""}, {"Data Confidence", ""}};
    for (const MetricRowContent& row : HabitScoreCardValues::factorRows(factors)) names.insert(row.icon);
    return names;
}

TEST(SymbolIconTest, EveryNameTheViewsUseHasADrawingOfItsOwn) {
    // EXPECT rather than ASSERT lets one run report all the names that lack a drawing.
    for (const auto& name : namesTheViewsUse()) EXPECT_TRUE(hasSymbol(name)) << name;
}

TEST(SymbolIconTest, EverySymbolDrawsInsideItsSquareOnly) {
    test::qtApplication();
    const QRect square(12, 12, 24, 24);
    for (std::string_view name : symbolNames()) {
        bool known = false;
        const QImage image = drawn(name, &known);
        EXPECT_TRUE(known) << name;
        const int inside = inkInside(image, square);
        // A blank or nearly blank drawing fails here: more than 20 of the square's 576 pixels must
        // carry ink.
        EXPECT_GT(inside, 20) << name;
        // Antialiasing may touch the pixel row around the square, nothing further.
        EXPECT_EQ(inkInside(image, QRect(0, 0, kSide, kSide)), inkInside(image, square.adjusted(-1, -1, 1, 1))) << name;
    }
    // A set drops duplicates, so equal sizes mean that no name is listed twice.
    EXPECT_EQ(std::set<std::string_view>(symbolNames().begin(), symbolNames().end()).size(), symbolNames().size());
}

TEST(SymbolIconTest, AnUnknownNameDrawsTheNeutralFallback) {
    test::qtApplication();
    // Starts as the opposite of the expected result, so the check below cannot pass on the initial
    // value.
    bool known = true;
    const QImage unknown = drawn("no.such.symbol", &known);
    EXPECT_FALSE(known);
    EXPECT_FALSE(hasSymbol("no.such.symbol"));
    EXPECT_FALSE(hasSymbol("CPU"));  // names are exact
    EXPECT_GT(inkInside(unknown, QRect(12, 12, 24, 24)), 20);
    // Two different unknown names must give identical pixels, so the fallback does not depend on
    // the text asked for. A real symbol must differ from it.
    EXPECT_EQ(unknown, drawn("<b>also unknown</b>"));
    EXPECT_NE(unknown, drawn("cpu"));
    // An icon built from an unknown name still has to yield a usable pixmap, so a view never ends
    // up with an empty one.
    EXPECT_FALSE(SymbolIcon("no.such.symbol").isNull());
    EXPECT_FALSE(SymbolIcon("no.such.symbol").pixmap(24, 24).isNull());
}

// Symbols with a cut-out: a point of the hole (on the 24 × 24 grid) that must stay clear and one
// of the shape around it that must be inked. The cut shapes' outlines come from QPainterPath's
// set operations, whose holes a winding-rule fill closes again.
TEST(SymbolIconTest, CutOutSymbolsKeepTheirHoles) {
    test::qtApplication();
    struct Case {
        std::string_view name;
        QPointF hole;
        QPointF ink;
    };
    // Points are in grid units and multiples of 0.25, so four pixels a unit turns them into whole
    // pixel indices: the pause hole at (9.75, 12) is read at pixel (39, 48). Keep to that step
    // when adding a case, or the cast drops the fraction.
    const Case cases[] = {
        {"gear", {12, 12}, {12, 6.5}},
        {"gearshape.fill", {12, 12}, {12, 16.5}},
        {"circle.circle.fill", {17.5, 12}, {12, 12}},
        {"xmark.circle.fill", {12, 12}, {12, 5}},
        {"exclamationmark.triangle.fill", {12, 11.5}, {8, 17}},
        {"heart.text.square.fill", {12, 12}, {4, 12}},
        {"cylinder.split.1x2.fill", {12, 12}, {12, 6}},
        {"pause.circle.fill", {9.75, 12}, {12, 12}},
        {"checkmark.circle.fill", {10.5, 15.5}, {12, 5}},
        {"xmark.octagon.fill", {12, 12}, {12, 5}},
        {"bolt.batteryblock.fill", {11.5, 12.5}, {5, 9}},
        {"battery.100.bolt", {11, 12}, {6, 12}},
    };
    // Four pixels a grid unit, so each point's pixel lies wholly inside its area.
    constexpr int kUnit = 4;
    for (const auto& c : cases) {
        QImage image(24 * kUnit, 24 * kUnit, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The result is checked because a misspelt name would draw the fallback, and the hole and
        // ink checks would then be about the wrong picture.
        EXPECT_TRUE(drawSymbol(painter, c.name, QRectF(0, 0, image.width(), image.height()), Qt::black)) << c.name;
        painter.end();
        const auto alphaAt = [&](QPointF point) {
            return qAlpha(image.pixel(static_cast<int>(point.x() * kUnit), static_cast<int>(point.y() * kUnit)));
        };
        // Exact values, not thresholds: a pixel partly covered by an edge would fail either check,
        // so both points must keep clear of outlines.
        EXPECT_EQ(alphaAt(c.hole), 0) << c.name;
        EXPECT_EQ(alphaAt(c.ink), 255) << c.name;
    }
}

TEST(SymbolIconTest, TheTintIsTheCallersColour) {
    test::qtApplication();
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QColor tint(200, 40, 10);
    // The symbol fills the whole image at two pixels a grid unit, so pixel (24, 24) is grid point
    // (12, 12). The tint is opaque, so a fully covered pixel must hold exactly that colour.
    drawSymbol(painter, "battery.100", QRectF(0, 0, kSide, kSide), tint);
    painter.end();
    // The battery's filled inner bar, in the middle of the image.
    EXPECT_EQ(image.pixelColor(kSide / 2, kSide / 2), tint);
}

TEST(SymbolIconTest, DrawingLeavesThePainterAsItWas) {
    test::qtApplication();
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Pen, brush and transform are all moved off their defaults, so a drawing that reset them
    // instead of restoring them would be noticed. Only the painter's state is read afterwards, not
    // the pixels.
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::green);
    painter.translate(5, 7);
    drawSymbol(painter, "display", QRectF(0, 0, 20, 20), Qt::black);
    drawSymbol(painter, "unknown", QRectF(0, 0, 20, 20), Qt::black);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    EXPECT_EQ(painter.brush().color(), QColor(Qt::green));
    EXPECT_EQ(painter.transform(), QTransform::fromTranslate(5, 7));
}

}  // namespace
}  // namespace pelmox

namespace pelmox {
namespace {

// Two families drawing one name leave one drawing that is never shown.
TEST(SymbolFamiliesTest, NoNameIsDrawnByTwoFamilies) {
    // Holds views, not copies, so the characters behind the entries' names must outlive the loop.
    std::set<std::string_view> seen;
    for (const auto family : {symbols::controlSymbols(), symbols::powerSymbols(), symbols::deviceSymbols(),
                              symbols::dashboardSymbols(), symbols::settingsSymbols(), symbols::metricSymbols(),
                              symbols::onboardingSymbols()}) {
        // insert() reports false in second when the name is already there, which also catches a
        // name repeated within one family. The families are listed by hand above, so a new one has
        // to be added there to be compared.
        for (const auto& entry : family) EXPECT_TRUE(seen.insert(entry.name).second) << entry.name;
    }
}

}  // namespace
}  // namespace pelmox
