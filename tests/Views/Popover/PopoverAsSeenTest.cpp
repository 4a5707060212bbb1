/*
 * Drives the whole popover: a PopoverWindow holding a PopoverContentView that is fed from a
 * gallery workspace. The fixture prepares the screen and the facts, open() builds and shows the
 * window, and settle() runs the event loop until sizes can be measured. Tests then change the
 * settings or the view model's values through the workspace and look at the resulting heights,
 * widths, texts or focus. Those that loop over text scales tear the window down and open a new one
 * for each scale.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "GalleryCatalog.h"
#include "GalleryFixtures.h"
#include "MenuBar/PopoverWindow.h"
#include "PopoverOpenGallery.h"
#include "Platform/Desktop/ScreenInfo.h"
#include "Support/QtTestApplication.h"
#include "Views/Charts/Live/PowerFlowView.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Popover/PopoverContentView.h"
#include "Views/Popover/PopoverSections.h"
#include "Views/Shared/CollapsibleSection.h"
#include "Views/Shared/TokenLabel.h"

// The popover as a person meets it: in its window, on a screen 1200 points high (so at most 900
// points tall), full of facts, after the event loop has settled.
namespace pelmox {
namespace {

// Three quarters of the 1200-point screen is 900, and the border adds one point at the top and one
// at the bottom, which makes 902.
constexpr int tallest = 900 + 2;  // the content's limit and the window's one-point border

// Layers adapter, long-term and history facts over a charging state so that the sections depending
// on them have something to show. The wattage is the one thing a caller varies, which lets a test
// change figures without changing rows.
DisplayState everyFact(double watts = 12.6) {
    DisplayState state =
        gallery::withHistoryFacts(gallery::withLongTermFacts(gallery::withAdapterFacts(gallery::chargingState())));
    state.smoothedWattage = watts;
    return state;
}

class PopoverAsSeenTest : public ::testing::Test {
  protected:
    PopoverAsSeenTest() {
        test::qtApplication();
        // The screen, the gate and the readings are in place before open() builds the view, so the
        // first layout already works from them.
        workspace.popoverServices().screen = std::make_shared<FixedScreenInfo>(1200.0);
        workspace.useChargeLimitGate(ChargeGateState::charging);
        workspace.viewModel().currentState.set(gallery::chargingReading());
        workspace.viewModel().displayState.set(everyFact());
    }
    ~PopoverAsSeenTest() override {
        // The window is dropped here and not left to the members' destruction, so that events it
        // leaves behind are processed while the workspace its content was built on still exists.
        window.reset();
        test::processPostedEvents();
    }

    // Each call makes a new window and new content, and assigning the window destroys the one
    // before. Widgets found earlier must be looked up again afterwards.
    void open() {
        window = std::make_unique<PopoverWindow>();
        content = new PopoverContentView(workspace.popoverEnvironment());
        window->setContent(content);
        // Set before showing: the widgets then count as visible and get laid out, but nothing
        // appears on the desktop.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->showAt(std::nullopt);
        settle();
    }
    static void settle() {
        // One pass is not enough, because handling an event can post another, as when a resize
        // asks for a new layout. Eight turns is a fixed number, not a wait for quiet.
        for (int turn = 0; turn < 8; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }
    // Goes through the settings record, where collapsedSections holds the ids of the folded
    // sections, and not through a click on a header. It settles before returning, so the caller
    // can read the new height at once.
    void setFolded(const std::string& id, bool folded) {
        workspace.settings().settings.modify([&](PelmoxSettings& record) {
            if (folded) {
                record.collapsedSections.insert(id);
            } else {
                record.collapsedSections.erase(id);
            }
        });
        settle();
    }
    // The ids come from the plan, so they are in the order shown and leave out sections the plan
    // does not contain. The result is a copy, so a loop can change the settings while it walks the
    // ids.
    std::vector<std::string> shownSections() const {
        std::vector<std::string> ids;
        for (const auto& planned : content->plan().sections) ids.emplace_back(rawValue(planned.section));
        return ids;
    }
    QScrollArea& scrollArea() const { return *content->findChild<QScrollArea*>(QStringLiteral("PopoverScrollArea")); }
    // Nothing of the list lies out of sight.
    bool showsWholeList() const { return scrollArea().verticalScrollBar()->maximum() == 0; }

    gallery::GalleryWorkspace workspace;
    std::unique_ptr<PopoverWindow> window;
    // Handed to the window in open(), so it must not be used once the window has been reset.
    PopoverContentView* content = nullptr;
};

TEST_F(PopoverAsSeenTest, TheHeightFollowsTheContentUpToItsLimitAndHoldsStill) {
    open();
    const int folded = window->height();
    EXPECT_LT(folded, tallest);
    // The scroll bar's maximum is how far the list can move, so a maximum of 0 means that the list
    // fits the viewport.
    EXPECT_TRUE(showsWholeList()) << "the first opening shows every folded section";

    // Sections stay open once unfolded, so the heights form a rising series: each may equal the
    // one before, which happens once 902 is reached, but may not fall below it.
    int previous = folded;
    for (const std::string& id : shownSections()) {
        SCOPED_TRACE(id);
        setFolded(id, false);
        const int height = window->height();
        EXPECT_GE(height, previous) << "unfolding grows the popover";
        EXPECT_LE(height, tallest);
        // Below the limit the window has room to grow, so nothing may need scrolling. At the limit
        // scrolling is expected and the check does not apply.
        if (height < tallest) {
            EXPECT_TRUE(showsWholeList());
        }
        EXPECT_FALSE(scrollArea().verticalScrollBar()->isVisible()) << "no scroll indicator";
        previous = height;
    }
    EXPECT_EQ(previous, tallest) << "every section unfolded is more than a popover holds";

    std::vector<int> heights;
    // The wattage creeps from 12.6 to 12.78 (12.6 + 0.02 × 9). All ten heights are kept and
    // compared together, so a jump at a single refresh is enough to fail.
    for (int refresh = 0; refresh < 10; ++refresh) {
        // New readings, the same rows.
        workspace.viewModel().displayState.set(everyFact(12.6 + 0.02 * refresh));
        settle();
        heights.push_back(window->height());
    }
    EXPECT_EQ(heights, std::vector<int>(10, tallest));

    for (const std::string& id : shownSections()) setFolded(id, true);
    EXPECT_EQ(window->height(), folded) << "folding everything again gives the first height back";
}

// Every collapsible section of the popover has its widget where the application has its
// services: none is left out as not built.
TEST_F(PopoverAsSeenTest, EverySectionOfThePlanIsBuilt) {
    open();
    // Walks the table of sections and not the current plan, so a section that happens to be hidden
    // is tested too. Missing content converts to false.
    for (const PopoverSectionRow& row : popoverSectionRows()) {
        SCOPED_TRACE(std::string(row.title));
        EXPECT_TRUE(static_cast<bool>(makeSectionWidgets(row.section, content->sectionContext()).content));
    }
}

// Nothing between the moving power-flow diagram and the window paints a background, so the
// diagram lays the window's surface under itself and each frame repaints the diagram alone.
TEST_F(PopoverAsSeenTest, ThePowerFlowDiagramRepaintsAlone) {
    open();
    // The lookup goes by object name for a plain QWidget, and the cast then proves the type.
    auto* flow = dynamic_cast<PowerFlowView*>(content->findChild<QWidget*>(QStringLiteral("PowerFlowView")));
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(flow->isVisible());
    EXPECT_TRUE(flow->holdsBackdrop());
}

TEST_F(PopoverAsSeenTest, EveryTextFollowsTheTextScale) {
    workspace.settings().settings.modify([](PelmoxSettings& record) {
        record.textScale = TextScale::xxl;
        record.collapsedSections.clear();
    });
    open();
    // Counts the labels compared, so that the loop cannot pass merely because no name matched.
    int checked = 0;
    for (auto* label : content->findChildren<TokenLabel*>()) {
        const QString name = label->objectName();
        // Holds the unscaled font that each kind of label starts from. Labels with other names are
        // skipped.
        FontSpec spec;
        if (name == QLatin1String("DetailRowLabel")) {
            spec = {12};
        } else if (name == QLatin1String("PowerDialStatus")) {
            spec = {13};
        } else if (name == QLatin1String("PowerDialTime")) {
            spec = {11, FontWeight::medium};
        } else {
            continue;
        }
        SCOPED_TRACE(name.toStdString() + " " + label->text().toStdString());
        // Scaling the base font for this very label gives the size to expect. It must exceed the
        // base, so more than 12 pixels for a row label, or the comparison after it would also pass
        // with no scaling at all.
        const int expected = scaledFont(spec, *label).pixelSize();
        EXPECT_GT(expected, static_cast<int>(spec.size)) << "XXL is larger than the base size";
        EXPECT_EQ(label->font().pixelSize(), expected);
        ++checked;
    }
    EXPECT_GT(checked, 20) << "the details, adapter, battery, lifetime and habit rows and the power dial";
}

// What a control is called in the order below: its section's id, or its name and label.
std::string nameOf(const QWidget& stop) {
    // A section's focus stop sits directly inside its CollapsibleSection, so the parent's type
    // tells it from the other controls.
    if (auto* section = dynamic_cast<const CollapsibleSection*>(stop.parentWidget())) {
        // Cuts off the 15 characters of the prefix, which leaves the id in the form
        // shownSections() lists it.
        return section->objectName().mid(int(std::string("PopoverSection_").size())).toStdString();
    }
    // A control without an accessible name ends in a bare colon, as "TimeScaleSelector:" does in
    // the expected order.
    return stop.objectName().toStdString() + ":" + stop.accessibleName().toStdString();
}

TEST_F(PopoverAsSeenTest, TabReachesEveryControlInReadingOrder) {
    open();
    // Keyboard focus belongs to the active window, so the window is made active by hand before
    // keys are sent.
    QApplication::setActiveWindow(window.get());
    std::vector<std::string> expected = shownSections();
    for (const char* control : {"TimeScaleSelector:", "FooterButton:Settings", "FooterButton:Open Dashboard",
                                "FooterButton:Quit Pelmox"}) {
        expected.emplace_back(control);
    }
    // As a person presses it: from nothing focused, once round and back to the first.
    std::vector<std::string> visited;
    // The `<=` makes one press more than there are stops. That last press has to land on the first
    // stop again, which is why the first name is appended to the expected list afterwards.
    for (std::size_t press = 0; press <= expected.size(); ++press) {
        QWidget* focused = QApplication::focusWidget();
        // Before the first press no widget has the focus, so the key goes to the window itself.
        QTest::keyClick(focused ? focused : window.get(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        visited.push_back(nameOf(*QApplication::focusWidget()));
    }
    expected.push_back(expected.front());
    EXPECT_EQ(visited, expected);

    // The focus is back on the first stop, so one step backwards must wrap round to the last
    // footer button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(nameOf(*QApplication::focusWidget()), "FooterButton:Quit Pelmox");
}

// The controls Tab visits.
std::vector<QWidget*> tabStops(const PopoverContentView& content) {
    std::vector<QWidget*> stops;
    for (const auto& stop : content.tabStops()) stops.push_back(stop);
    return stops;
}

// How many pixels of `widget` show the focus ring's colour, drawn as it is now.
int ringPixels(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    // DrawChildren alone leaves out the widget's own window background, so places where nothing is
    // drawn keep the black fill.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor accent = resolvedColor(SystemColors::accent(), Appearance::dark);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when each channel is within 40 of the accent, which lets blended edge
            // pixels in. Other accent-coloured parts of a control count as well, so the figure is
            // useful only as a difference between two states.
            count += std::abs(c.red() - accent.red()) < 40 && std::abs(c.green() - accent.green()) < 40 &&
                     std::abs(c.blue() - accent.blue()) < 40;
        }
    }
    return count;
}

TEST_F(PopoverAsSeenTest, TheFocusedControlShowsARing) {
    open();
    QApplication::setActiveWindow(window.get());
    for (QWidget* stop : tabStops(*content)) {
        SCOPED_TRACE(stop->objectName().toStdString() + ":" + stop->accessibleName().toStdString());
        // The count without focus comes first, as the baseline for this control. More than 40
        // further pixels must then appear, so a stray dot does not pass for a ring.
        stop->clearFocus();
        settle();
        const int without = ringPixels(*stop);
        // Tab is given as the reason so that a control which draws its ring only for keyboard
        // focus shows it too.
        stop->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(stop->hasFocus());
        EXPECT_GT(ringPixels(*stop), without + 40) << "a ring round the control";
    }
}

TEST_F(PopoverAsSeenTest, SessionRowsKeepTheirFiguresWhole) {
    for (const TextScale scale : {TextScale::m, TextScale::l}) {
        SCOPED_TRACE(std::string(rawValue(scale)));
        workspace.settings().settings.modify([&](PelmoxSettings& record) {
            record.textScale = scale;
            record.collapsedSections.clear();
        });
        open();
        int averages = 0;
        for (auto* label : content->findChildren<TokenLabel*>()) {
            if (!label->text().startsWith(QStringLiteral("battery avg "))) continue;
            // A label narrower than its size hint would cut its figures short.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            ++averages;
        }
        EXPECT_EQ(averages, 3);
        // Closing the window and draining its events here keeps one scale's widgets out of the
        // next round.
        window.reset();
        test::processPostedEvents();
    }
}


// A Mac without a battery: its readings carry a battery power of 0 and no level history; the
// Battery section shows neither, and says there is no battery where the chart would be.
TEST_F(PopoverAsSeenTest, AMacWithoutABatteryShowsNoBatteryFigures) {
    PowerState reading = gallery::chargingReading();
    // The phase is set in the reading and again in the display state below, so that the two agree
    // on there being no battery.
    reading.phase = PowerPhase::noBattery;
    reading.batteryInstalled = false;
    workspace.viewModel().currentState.set(reading);
    DisplayState state = everyFact(0);
    state.phase = PowerPhase::noBattery;
    workspace.viewModel().displayState.set(state);
    workspace.settings().settings.modify([](PelmoxSettings& record) { record.collapsedSections.clear(); });
    open();
    auto* battery = content->findChild<QWidget*>(QStringLiteral("BatteryDetailsSection"));
    ASSERT_NE(battery, nullptr);
    QStringList shown;
    for (auto* label : battery->findChildren<QLabel*>()) {
        // Asks whether the label would show if the section did, which leaves out hidden
        // placeholders.
        if (label->isVisibleTo(battery)) shown << label->text();
    }
    SCOPED_TRACE(shown.join(QStringLiteral(" | ")).toStdString());
    EXPECT_TRUE(shown.contains(QStringLiteral("No battery")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Collecting data\u2026")));
    EXPECT_FALSE(shown.contains(QStringLiteral("0.0 W")));
    // Labels are listed in child order, so a row's value follows its name, and the entry after
    // "Power" must be a dash. A missing name gives -1, which is caught before the index is used.
    const int power = static_cast<int>(shown.indexOf(QStringLiteral("Power")));
    ASSERT_GE(power, 0);
    EXPECT_EQ(shown.value(power + 1), QStringLiteral("\u2014"));
}

// At the largest text scales a session's line wraps before it loses a word: its mode, figures and
// range all show whole.
TEST_F(PopoverAsSeenTest, SessionLinesWrapBeforeTheyLoseAWord) {
    for (const TextScale scale : allCases<TextScale>()) {
        SCOPED_TRACE(std::string(rawValue(scale)));
        workspace.settings().settings.modify([&](PelmoxSettings& record) {
            record.textScale = scale;
            record.collapsedSections.clear();
        });
        open();
        auto* sessions = content->findChild<QWidget*>(QStringLiteral("SessionsView"));
        ASSERT_NE(sessions, nullptr);
        int rows = 0;
        for (QWidget* row : sessions->findChildren<QWidget*>(QStringLiteral("SessionRow"))) {
            ++rows;
            for (auto* label : row->findChildren<TokenLabel*>()) {
                // Hidden or zero-width labels show no text, so there is nothing to lose.
                if (!label->isVisibleTo(row) || label->width() == 0) continue;
                SCOPED_TRACE(label->text().toStdString());
                // The contents rectangle leaves out the margins, so this compares the room the
                // text really has with its full length on one line.
                EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
                // A label wide enough for its text can still be pushed out of the row, so its
                // right edge is mapped into the row's coordinates and checked too.
                EXPECT_LE(label->mapTo(row, QPoint(label->width(), 0)).x(), row->width());
            }
        }
        EXPECT_EQ(rows, 3);
        window.reset();
        test::processPostedEvents();
    }
}

// Every section unfolded, an hour of history and wide figures (a lifetime in kWh, energy in mWh
// and kWh): nothing of any row lies beyond the popover's right edge, at any text scale.
TEST_F(PopoverAsSeenTest, EveryRowFitsThePopoversWidthAtEveryTextScale) {
    for (const TextScale scale : allCases<TextScale>()) {
        SCOPED_TRACE(std::string(rawValue(scale)));
        gallery::fillOpenPopover(workspace, true);
        workspace.settings().settings.modify([&](PelmoxSettings& record) { record.textScale = scale; });
        open();
        QWidget& list = *scrollArea().widget();
        const int viewport = scrollArea().viewport()->width();
        EXPECT_LE(list.width(), viewport) << "the list is no wider than what shows of it";
        for (QWidget* widget : list.findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(&list) || widget->width() == 0) continue;
            // Positions are taken relative to the list, not the viewport, so rows that would have
            // to be scrolled into view are measured as well.
            const int right = widget->mapTo(&list, QPoint(widget->width(), 0)).x();
            EXPECT_LE(right, viewport) << widget->metaObject()->className() << " "
                                       << widget->objectName().toStdString();
        }
        window.reset();
        test::processPostedEvents();
    }
}

// The energy list's figures show whole at every text scale: 212 mWh never reads "12 mWh".
TEST_F(PopoverAsSeenTest, EnergyFiguresShowWholeAtEveryTextScale) {
    for (const TextScale scale : allCases<TextScale>()) {
        SCOPED_TRACE(std::string(rawValue(scale)));
        gallery::fillOpenPopover(workspace, true);
        auto summaries = workspace.viewModel().processEnergySummaryCache.get();
        auto& hour = summaries[HistoryTimeScale::oneHour];
        // 0.212 Wh is the "212 mWh" looked for below, and 1843.6 Wh is more than a kilowatt-hour,
        // so the list mixes small and large amounts.
        hour["Xcode"].energyWh = 0.212;
        hour["Safari"].energyWh = 1843.6;
        workspace.viewModel().processEnergySummaryCache.set(summaries);
        workspace.settings().settings.modify([&](PelmoxSettings& record) { record.textScale = scale; });
        open();
        int figures = 0;
        for (const char* name : {"topProcessEnergy", "topProcessNow", "energyHeader", "nowHeader"}) {
            for (auto* label : content->findChildren<TokenLabel*>(QString::fromLatin1(name))) {
                SCOPED_TRACE(label->text().toStdString());
                EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
                ++figures;
            }
        }
        // Two figures for each of five processes and two header labels make 12, which shows that
        // none of the four names went unmatched.
        EXPECT_EQ(figures, 2 * 5 + 2) << "five processes and the header";
        // A label whose text had itself been shortened would pass the width check, so the complete
        // text is looked for separately.
        bool whole = false;
        for (auto* label : content->findChildren<TokenLabel*>(QStringLiteral("topProcessEnergy"))) {
            whole = whole || label->text() == QStringLiteral("212 mWh");
        }
        EXPECT_TRUE(whole);
        window.reset();
        test::processPostedEvents();
    }
}

}  // namespace
}  // namespace pelmox
