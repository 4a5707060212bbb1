// The card as a widget: the gate reader active exactly while some charge-limit view is shown,
// the buttons a narrow card drops, the strip and its commits once the helper is enabled, the
// shortcut sheet's round trip, and wrapped sentences that are never cut.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRawFont>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>

#include "ChargeLimitScene.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/BatteryControl/ChargeLimitCardModel.h"
#include "Support/QtTestApplication.h"
#include "Support/TempDir.h"
#include "Views/Shared/BatteryControl/ChargeLimitCardView.h"
#include "Views/Shared/BatteryControl/ChargeLimitPillBadge.h"
#include "Views/Shared/BatteryControl/ChargeLimitShortcutSheet.h"
#include "Views/Popover/ChargeLimitSectionView.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using gallery::ChargeLimitScene;
using gallery::RecordingStrip;
using namespace std::chrono_literals;

// Shows real card widgets off screen and checks what a user would see as the scene's gate, helper
// status and conflicts change. A test sets the scene, builds a card with makeCard, then clicks its
// buttons or changes its size and reads visibility, text and the scene's records. Cards and the
// popover section made from the same scene share one gate reader, whose activation counts show
// whether showing and hiding stay balanced.
class ChargeLimitCardViewTest : public ::testing::Test {
protected:
    ChargeLimitCardViewTest() {
        test::qtApplication();
        scene.onAdapter(0, ChargeGateState::paused, 80);
    }

    // Builds a shown card at the given width. WA_DontShowOnScreen lets the show and layout events
    // run without a window appearing, and the event loop is turned so that pending layout work is
    // done before the height is measured again. Without a strip factory the card simply gets an
    // empty one.
    std::unique_ptr<ChargeLimitCardView> makeCard(int width, BatteryControlStripFactory strip = {}) {
        auto card = std::make_unique<ChargeLimitCardView>(scene.makeCardController(), std::move(strip));
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->resize(width, card->heightForWidth(width));
        card->show();
        QCoreApplication::processEvents();
        // The height its width needs once shown, as a page that lays it out gives it.
        card->resize(width, card->heightForWidth(width));
        QCoreApplication::processEvents();
        return card;
    }

    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    ChargeLimitScene scene{settings};
};

TEST_F(ChargeLimitCardViewTest, NoGateActivationRemainsOnceEveryViewThatAskedIsHidden) {
    auto card = makeCard(380);
    EXPECT_TRUE(scene.gateReading->active);
    ChargeLimitSectionView section(scene.makeController(), {});
    section.setAttribute(Qt::WA_DontShowOnScreen);
    section.show();
    // The section was shown before this hide, so the reader passes from one view to the other
    // without ever stopping. That is why one activation and one deactivation are expected after
    // four changes of visibility.
    card->hide();
    EXPECT_TRUE(scene.gateReading->active) << "the popover's section still shows the gate";
    card->show();
    section.hide();
    EXPECT_TRUE(scene.gateReading->active);
    card->hide();
    EXPECT_FALSE(scene.gateReading->active);
    EXPECT_EQ(scene.gateReading->activations, 1);
    EXPECT_EQ(scene.gateReading->deactivations, 1);

    card->show();
    card->hide();
    // Hiding a widget that is already hidden must not release a second time, and neither must the
    // destructor that follows. Either would push the deactivations past 2.
    card->hide();
    card.reset();
    EXPECT_FALSE(scene.gateReading->active) << "a card destroyed while hidden gives back nothing twice";
    EXPECT_EQ(scene.gateReading->activations, 2);
    EXPECT_EQ(scene.gateReading->deactivations, 2);
}

TEST_F(ChargeLimitCardViewTest, ACardDestroyedOnScreenGivesItsActivationBack) {
    auto card = makeCard(380);
    // Destroyed without a hide() first. An override of hideEvent is no longer reachable once
    // QWidget's own destructor runs, so releasing the gate cannot rest on that event alone.
    card.reset();
    EXPECT_FALSE(scene.gateReading->active);
}

TEST_F(ChargeLimitCardViewTest, ANarrowCardDropsTheSecondButtonsAndTheChip) {
    scene.conflicts.send(ConflictReport{.batfiInstalled = true});
    // One point below the expanded width of 360. The same card is then widened to exactly 360, and
    // the dropped controls must return without a new card.
    auto card = makeCard(359);
    EXPECT_TRUE(card->batterySettingsButton()->isVisible());
    EXPECT_FALSE(card->chargeToFullButton()->isVisible());
    EXPECT_FALSE(card->runShortcutButton()->isVisible());
    EXPECT_FALSE(card->conflictChip()->isVisible());
    card->resize(360, card->heightForWidth(360));
    EXPECT_TRUE(card->chargeToFullButton()->isVisible());
    EXPECT_TRUE(card->runShortcutButton()->isVisible());
    EXPECT_TRUE(card->conflictChip()->isVisible());
    EXPECT_EQ(card->conflictMessageLabel()->text(), QStringLiteral("BatFi is also installed — let one tool drive"));
    // Plain text keeps the message from being parsed as rich text, so it appears exactly as
    // written.
    EXPECT_EQ(card->conflictMessageLabel()->textFormat(), Qt::PlainText);
}

TEST_F(ChargeLimitCardViewTest, TheEnabledHelperBringsTheStripWhoseCommitsShowApplying) {
    RecordingStrip* strip = nullptr;
    // The card calls the factory only when it needs a strip, and hands it the callback that
    // reports a commit. Capturing strip by reference lets the test see the moment of creation:
    // still null while the helper is not enabled.
    auto card = makeCard(380, [&](std::function<void()> onCommit) {
        strip = new RecordingStrip(std::move(onCommit));
        return strip;
    });
    EXPECT_EQ(strip, nullptr);
    scene.status.set(HelperStatus::enabled());
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_FALSE(card->valueLabel()->isVisible());
    EXPECT_EQ(strip->last.chargePaused, true);
    EXPECT_FALSE(strip->last.isCompact);

    // Stands in for a commit made by the user: the callback leads back to the controller, and the
    // pill shows the result at once.
    strip->onCommit();
    EXPECT_EQ(card->pill()->text(), QStringLiteral("Applying…"));
    scene.advance(4s);
    EXPECT_EQ(card->pill()->text(), QStringLiteral("Limited at 80%"));

    scene.status.set(HelperStatus::disabled());
    // The strip is hidden and not destroyed when the helper goes away, so the pointer is still
    // valid here.
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(card->valueLabel()->isVisible());
}

TEST_F(ChargeLimitCardViewTest, RunShortcutPresentsTheSheetAndItsChoiceOpensTheShortcut) {
    auto card = makeCard(380);
    card->runShortcutButton()->click();
    ChargeLimitShortcutSheet* sheet = card->shortcutSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet is gone from the card after this click, so the local pointer is not used again.
    sheet->runButton()->click();
    EXPECT_EQ(card->shortcutSheet(), nullptr);
    EXPECT_EQ(scene.urls->opened,
              std::vector<std::string>{"shortcuts://run-shortcut?name=Set%20Charge%20Limit&input=80"});

    card->runShortcutButton()->click();
    ASSERT_NE(card->shortcutSheet(), nullptr);
    card->shortcutSheet()->cancelButton()->click();
    EXPECT_EQ(card->shortcutSheet(), nullptr);
    EXPECT_EQ(scene.urls->opened.size(), 1u);
}

TEST_F(ChargeLimitCardViewTest, WrappedSentencesAreNeverCut) {
    scene.approveHelperBefore(true);
    scene.status.set(HelperStatus::error("The helper's connection was lost while it restarted after an update."));
    // Stays failed for both passes. The first pass takes the approval and error set above as they
    // are; the second replaces them at the top of the loop.
    scene.stalePhase.set(StaleHelperPhase::failed);
    for (const bool reEnable : {true, false}) {
        SCOPED_TRACE(reEnable ? "re-enable" : "invitation");
        if (!reEnable) {
            scene.approveHelperBefore(false);
            scene.status.set(HelperStatus::disabled());
        }
        // A width of 300 is well below the expanded one, which makes long sentences wrap over more
        // lines.
        auto card = makeCard(300);
        for (TokenLabel* label : card->findChildren<TokenLabel*>()) {
            // isVisibleTo skips labels the card itself has hidden, whose geometry may be stale.
            // Labels without word wrap have no height that depends on their width.
            if (!label->isVisibleTo(card.get()) || !label->wordWrap()) continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
}

// The breadcrumb names the info symbol beside Charging: without an installed font that has it, the
// card shows an empty box in its place.
TEST_F(ChargeLimitCardViewTest, EverySymbolOfTheBreadcrumbIsInAnInstalledFont) {
    const std::string_view breadcrumb = ChargeLimitCardText::breadcrumb;
    const QString text = QString::fromUtf8(breadcrumb.data(), static_cast<qsizetype>(breadcrumb.size()));
    const QStringList families = QFontDatabase::families();
    // Walks whole code points. In UTF-16 a symbol beyond U+FFFF would come apart into two
    // surrogates, neither of which a font can be asked about.
    for (const char32_t symbol : text.toUcs4()) {
        const bool drawn = std::any_of(families.begin(), families.end(), [symbol](const QString& family) {
            // QRawFont stands for one physical font, so the answer does not include glyphs
            // borrowed from a fallback. One family that has the symbol is enough.
            return QRawFont::fromFont(QFont(family)).supportsCharacter(symbol);
        });
        EXPECT_TRUE(drawn) << "U+" << std::hex << static_cast<unsigned>(symbol);
    }
}

}  // namespace
}  // namespace pelmox
