/*
 * Covers the dashboard toolbar's layout presets and its sandbox panel, from the widgets down to
 * the stored values. Menu entries and buttons are triggered as a user would, then the tests
 * compare the settings, the model's card order and the grid. Sheets and panels are also built
 * alone, where callbacks or a configuration object show the outcome. Many changes reach the
 * widgets through posted events, so these are run before the next look. Animations are paused and
 * moved by setting their time, which keeps the results independent of the machine's speed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include "Services/Settings/SettingsManager.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "Views/Dashboard/DashboardFlowLayout.h"
#include "Views/Dashboard/DashboardToolbar.h"
#include "Views/Dashboard/DashboardViewFixture.h"
#include "Views/Dashboard/LayoutPresetMenu.h"
#include "Views/Dashboard/ManagePresetsSheet.h"
#include "Views/Dashboard/SandboxPanelView.h"
#include "Views/Dashboard/SavePresetSheet.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/TrailingSlide.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// The menu's entries as texts: "—" for a divider, the check mark as a leading "✓ ".
std::vector<std::string> entries(QMenu& menu) {
    std::vector<std::string> texts;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            // A section title in a QMenu is a separator that carries text, so it is told from a
            // plain divider by its text and marked with "# ".
            texts.push_back(action->text().isEmpty() ? "—" : "# " + action->text().toStdString());
            continue;
        }
        EXPECT_TRUE(action->isEnabled()) << "no entry is ever disabled";
        texts.push_back((action->isChecked() ? "✓ " : "") + action->text().toStdString());
    }
    return texts;
}

// Compares the raw action text, in which an ampersand from a preset's name is doubled. A miss is
// recorded as a test failure and gives null, so the text has to match exactly, down to the
// ellipsis and the curly quotes.
QAction* entry(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) return action;
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

// The id is left as a new DashboardPreset has it. The tests recognise a stored preset by comparing
// its id with that of the local copy.
DashboardPreset preset(std::string name, std::vector<std::string> order) {
    DashboardPreset made;
    made.name = std::move(name);
    made.cardOrder = std::move(order);
    return made;
}

class LayoutPresetViewTest : public test::DashboardViewFixture {
  protected:
    // Goes through the toolbar, so makeWindow() has to run first.
    LayoutPresetMenu& presets() { return window->toolbar().layoutPresets(); }
    // Returns a copy of the settings as they are now. A held copy does not follow later changes,
    // which is why the tests call this again for each check.
    PelmoxSettings stored() { return settings.settings.get(); }
    // The order held by the model, which can differ from the saved order: ids of cards that do not
    // exist are missing here, and cards the saved order leaves out are present.
    std::vector<std::string> liveIds() {
        std::vector<std::string> ids;
        for (const DashboardGridItem& item : content().model().orderedCards.get()) ids.emplace_back(item.id());
        return ids;
    }
};

TEST_F(LayoutPresetViewTest, TheMenuSavesAppliesUpdatesAndResetsThroughItsSheet) {
    makeWindow();
    const std::string header = "# Drag & drop cards to rearrange, then save your layout";
    EXPECT_EQ(presets().button().accessibleName(), QStringLiteral("Layout Presets"));
    EXPECT_EQ(presets().button().toolTip(), QStringLiteral("Layout Presets"));
    // With no preset stored there is no list, no "Update" and no "Manage Presets…", only the save
    // and reset entries.
    EXPECT_EQ(entries(presets().menu()), (std::vector<std::string>{header, "Save Current Layout…", "—", "Reset to Default"}));

    // Save: the sheet starts empty and hands over the trimmed name.
    entry(presets().menu(), QStringLiteral("Save Current Layout…"))->trigger();
    ASSERT_NE(presets().saveSheet(), nullptr);
    EXPECT_TRUE(presets().saveSheet()->nameField().text().isEmpty());
    QTest::keyClicks(&presets().saveSheet()->nameField(), QStringLiteral("  Wo&rk  "));
    presets().saveSheet()->saveButton().click();
    test::processPostedEvents();
    EXPECT_EQ(presets().saveSheet(), nullptr);
    ASSERT_EQ(stored().dashboardPresets.size(), 1u);
    // The blanks around the name are gone but the ampersand is stored single; it is doubled only
    // for the menu's text.
    EXPECT_EQ(stored().dashboardPresets[0].name, "Wo&rk");
    EXPECT_EQ(stored().dashboardPresets[0].cardOrder, liveIds());
    // Saving also makes the new preset the active one, which gives it the check mark and the
    // "Update" entry below.
    EXPECT_EQ(stored().activePresetId, stored().dashboardPresets[0].id);
    EXPECT_EQ(entries(presets().menu()),
              (std::vector<std::string>{header, "✓ Wo&&rk", "—", "Update “Wo&&rk”", "Save Current Layout…",
                                        "Manage Presets…", "—", "Reset to Default"}))
        << "an ampersand in a name is shown, not taken as a mnemonic";

    // Applying a preset reorders the live grid: its cards first, the rest after in their order.
    const std::vector<std::string> before = liveIds();
    ASSERT_GE(before.size(), 4u);
    // "retired" is the id of no card. With live cards a, b, c, d this preset reads c, retired, a,
    // and the grid should become c, a, b, d.
    const DashboardPreset other = preset("Other", {before[2], "retired", before[0]});
    settings.settings.modify([&](PelmoxSettings& s) { s.dashboardPresets.push_back(other); });
    entry(presets().menu(), QStringLiteral("Other"))->trigger();
    test::processPostedEvents();
    std::vector<std::string> expected{before[2], before[0]};
    // Starts at 1 and skips 2 because the cards at 0 and 2 were already placed by the preset; the
    // others follow in their former order.
    for (std::size_t i = 1; i < before.size(); ++i) {
        if (i != 2) expected.push_back(before[i]);
    }
    EXPECT_EQ(liveIds(), expected);
    EXPECT_EQ(shownIds(), expected) << "the grid shows the new order";
    // The preset's order is stored as it is, with "retired" still in it; unknown ids are passed
    // over when the cards are laid out, not when the order is saved.
    EXPECT_EQ(stored().dashboardCardOrder, other.cardOrder);
    EXPECT_EQ(stored().activePresetId, other.id);

    // Update stores the live order into the active preset.
    entry(presets().menu(), QStringLiteral("Update “Other”"))->trigger();
    // The live order replaces the preset's own, so "retired" is gone from it now and the cards it
    // had left out are listed. Index 1 is "Other", added after the first preset.
    EXPECT_EQ(stored().dashboardPresets[1].cardOrder, expected);
    EXPECT_EQ(stored().dashboardPresets[1].name, "Other");

    entry(presets().menu(), QStringLiteral("Reset to Default"))->trigger();
    // An empty stored order is how the default layout is recorded; no list of default ids is
    // written.
    EXPECT_TRUE(stored().dashboardCardOrder.empty());
    EXPECT_FALSE(stored().activePresetId.has_value());
    EXPECT_EQ(stored().dashboardPresets.size(), 2u) << "the presets stay";
    // With no active preset neither name has a check mark and "Update" is gone, while "Manage
    // Presets…" stays because presets still exist.
    EXPECT_EQ(entries(presets().menu()),
              (std::vector<std::string>{header, "Wo&&rk", "Other", "—", "Save Current Layout…", "Manage Presets…", "—",
                                        "Reset to Default"}));
}

// Applying a preset springs the cards to their new cells; driven by hand to the middle and the end.
// With reduce motion they are there at once.
TEST_F(LayoutPresetViewTest, ApplyingAPresetSpringsTheCardsToTheirCellsUnlessMotionIsReduced) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "animated");
        // The first pass leaves its reversed order and its preset in the settings. Without this
        // the second pass would start from cards already moved and find two presets with the same
        // name.
        settings.settings.modify([](PelmoxSettings& s) {
            s.dashboardPresets.clear();
            s.dashboardCardOrder.clear();
        });
        makeWindow();
        // Set before the preset is applied, since that is the moment the layout either starts an
        // animation or places the cards at once.
        HostEnvironment::of(content())->setReduceMotion(reduced);
        const std::vector<std::string> before = liveIds();
        ASSERT_GE(before.size(), 4u);
        QWidget* moving = grid().card(before[0]);
        const QRect from = moving->geometry();
        // The first card ends in the fourth card's cell.
        const QRect to = grid().card(before[3])->geometry();
        // Turns the first four cards round, so the card at position 0 ends at position 3, whose
        // cell was measured above while the old order was still shown.
        const DashboardPreset reversed = preset("Reversed", {before[3], before[2], before[1], before[0]});
        settings.settings.modify([&](PelmoxSettings& s) { s.dashboardPresets.push_back(reversed); });
        entry(presets().menu(), QStringLiteral("Reversed"))->trigger();
        test::processPostedEvents();
        EXPECT_EQ(shownIds()[3], before[0]);
        QVariantAnimation* glide = grid().flowLayout().animation();
        if (reduced) {
            EXPECT_EQ(glide, nullptr) << "no animation with reduce motion";
            EXPECT_EQ(moving->geometry(), to) << "the card is in its new cell at once";
            continue;
        }
        ASSERT_NE(glide, nullptr) << "the cards spring to their cells";
        // Paused, the animation no longer follows the clock, and the card stays where the set time
        // puts it while it is measured.
        glide->pause();
        glide->setCurrentTime(glide->duration() / 8);
        const QRect middle = moving->geometry();
        EXPECT_NE(middle, from) << "on its way";
        EXPECT_NE(middle, to) << "not there yet";
        // Setting the full duration brings the animation to its end, so the test need not wait for
        // it.
        glide->setCurrentTime(glide->duration());
        test::processPostedEvents();
        EXPECT_FALSE(grid().flowLayout().isAnimating()) << "nothing runs once the cards are still";
        EXPECT_EQ(moving->geometry(), to);
    }
}

TEST_F(LayoutPresetViewTest, TheNamingSheetRefusesEmptyAndDuplicateNamesAndAsksBeforeDiscarding) {
    std::vector<std::string> saved;
    int cancelled = 0;
    // Takes the starting name, the names already in use, and one callback each for saving and
    // cancelling. The callbacks only record, so the sheet stays usable through every step below.
    SavePresetSheet sheet("", {"work", "Home"}, [&](const std::string& name) { saved.push_back(name); },
                          [&] { ++cancelled; });
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    QApplication::processEvents();
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet.width(), 320);

    // Blanks: no Save, no message, and Cancel closes without asking.
    QTest::keyClicks(&sheet.nameField(), QStringLiteral(" \t "));
    // A name of blanks counts as empty, which is a different refusal from a duplicate: Save is
    // off, but there is no message to show.
    EXPECT_FALSE(sheet.saveButton().isEnabled());
    EXPECT_TRUE(sheet.duplicateMessage().isHidden());
    sheet.cancelButton().click();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(sheet.discardAlert(), nullptr);

    // A stored name in other letters, with a trailing space: the message, and Return saves nothing.
    sheet.nameField().setText(QStringLiteral("Work "));
    EXPECT_FALSE(sheet.saveButton().isEnabled());
    EXPECT_FALSE(sheet.duplicateMessage().isHidden());
    // Names are compared without regard to case or outer blanks, so "Work " clashes with "work".
    // The message quotes what was typed, trimmed, and not the stored spelling.
    EXPECT_EQ(sheet.duplicateMessage().text(), QStringLiteral("A preset named “Work” already exists."));
    // Return in the field does not go through the disabled button, so it has to obey the same
    // check by itself.
    QTest::keyClick(&sheet.nameField(), Qt::Key_Return);
    EXPECT_TRUE(saved.empty());

    // A typed name: Escape asks first; "Keep Editing" keeps it, "Discard" cancels.
    sheet.nameField().setText(QStringLiteral("W"));
    QTest::keyClick(&sheet.nameField(), Qt::Key_Escape);
    test::processPostedEvents();
    ASSERT_NE(sheet.discardAlert(), nullptr);
    EXPECT_EQ(sheet.discardAlert()->text(), QStringLiteral("Your preset name will be lost."));
    EXPECT_EQ(sheet.discardAlert()->windowTitle(), QStringLiteral("Discard changes?"));
    // Still 1, from the blank name: asking the question does not cancel yet.
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(sheet.isVisible());
    QMessageBox* alert = sheet.discardAlert();
    // The buttons are found by their visible text, so a changed label would leave the alert
    // unanswered and the checks after it would fail.
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QStringLiteral("Keep Editing")) button->click();
    }
    test::processPostedEvents();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(sheet.nameField().text(), QStringLiteral("W"));
    sheet.cancelButton().click();
    test::processPostedEvents();
    // Fetched again, because the first alert was answered and a second cancel asks anew.
    ASSERT_NE(sheet.discardAlert(), nullptr);
    for (QAbstractButton* button : sheet.discardAlert()->buttons()) {
        if (button->text() == QStringLiteral("Discard")) button->click();
    }
    // One cancel came from the blank name and one from "Discard". No events are run before this
    // check, so the callback runs within the click.
    EXPECT_EQ(cancelled, 2);

    // A new name: Return saves it trimmed.
    sheet.nameField().setText(QStringLiteral("  Travel  "));
    QTest::keyClick(&sheet.nameField(), Qt::Key_Return);
    // The list holds every name the sheet ever handed over, so this also shows that the refused
    // and discarded names were not saved.
    EXPECT_EQ(saved, std::vector<std::string>{"Travel"});
}

TEST_F(LayoutPresetViewTest, TheManagementSheetRenamesAndDeletesPresets) {
    {
        // The block ends this sheet's life before presets are stored, so the sheet built
        // afterwards is the one that has to show them.
        ManagePresetsSheet empty(settings);
        empty.setAttribute(Qt::WA_DontShowOnScreen);
        empty.show();
        QApplication::processEvents();
        EXPECT_EQ(empty.size(), QSize(400, 300));
        EXPECT_EQ(empty.windowModality(), Qt::WindowModal);
        EXPECT_TRUE(empty.findChild<TokenLabel*>(QStringLiteral("PresetsEmptyText"))->isVisible());
    }
    // The ids name no real cards; the subtitle counts them as they are stored, and seven of them
    // give "7 cards".
    DashboardPreset work = preset("Work", {"a", "b", "c", "d", "e", "f", "g"});
    DashboardPreset home = preset("Home", {"a"});
    settings.settings.modify([&](PelmoxSettings& s) {
        s.dashboardPresets = {work, home};
        s.activePresetId = work.id;
    });
    ManagePresetsSheet sheet(settings);
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    QApplication::processEvents();
    QStringList names;
    for (auto* label : sheet.findChildren<TokenLabel*>(QStringLiteral("PresetName"))) names.push_back(label->text());
    EXPECT_EQ(names, (QStringList{QStringLiteral("Work"), QStringLiteral("Home")}));
    EXPECT_EQ(sheet.findChildren<QLabel*>(QStringLiteral("PresetActiveBadge")).size(), 1);
    const auto subtitles = sheet.findChildren<TokenLabel*>(QStringLiteral("PresetSubtitle"));
    ASSERT_EQ(subtitles.size(), 2);
    // The rest of the subtitle is not compared; the list is expected in stored order, with "Work"
    // first.
    EXPECT_TRUE(subtitles[0]->text().startsWith(QStringLiteral("7 cards · ")));

    // Another preset's name in other letters: the message, nothing stored, still renaming.
    sheet.startRename(work);
    ASSERT_NE(sheet.renameField(), nullptr);
    EXPECT_EQ(sheet.renameField()->text(), QStringLiteral("Work"));
    sheet.renameField()->setText(QStringLiteral("HOME"));
    QTest::keyClick(sheet.renameField(), Qt::Key_Return);
    test::processPostedEvents();
    // "HOME" matches the stored "Home" in other letters, and the message again quotes the typed
    // form.
    EXPECT_EQ(sheet.renameError(), std::optional<std::string>("A preset named “HOME” already exists."));
    EXPECT_TRUE(sheet.isVisible()) << "Return in the field does not also press Done";
    EXPECT_EQ(sheet.editingId(), work.id);
    EXPECT_EQ(stored().dashboardPresets[0].name, "Work");
    ASSERT_NE(sheet.findChild<TokenLabel*>(QStringLiteral("PresetRenameError")), nullptr);

    // Its own name in capitals is accepted; the preset stays active.
    sheet.renameField()->setText(QStringLiteral(" WORK "));
    // A preset's own name must be left out of the duplicate check, or changing only its capitals
    // would be refused. The trimmed "WORK" is what gets stored.
    sheet.commitRename(work);
    test::processPostedEvents();
    EXPECT_EQ(stored().dashboardPresets[0].name, "WORK");
    EXPECT_FALSE(sheet.editingId().has_value());
    EXPECT_EQ(stored().activePresetId, work.id);

    // Deleting the active preset clears it; the other stays.
    sheet.deletePreset(work);
    test::processPostedEvents();
    // The local `work` still carries the old name "Work", yet the right preset was removed:
    // presets are matched by id and not by name.
    ASSERT_EQ(stored().dashboardPresets.size(), 1u);
    EXPECT_EQ(stored().dashboardPresets[0].name, "Home");
    EXPECT_FALSE(stored().activePresetId.has_value());
    sheet.deletePreset(home);
    test::processPostedEvents();
    // The empty text returns on the open sheet, so the list follows each deletion without being
    // opened again.
    EXPECT_TRUE(sheet.findChild<TokenLabel*>(QStringLiteral("PresetsEmptyText"))->isVisible());
    EXPECT_TRUE(sheet.findChildren<TokenLabel*>(QStringLiteral("PresetName")).isEmpty());
}

// On a dark sheet the pencil, the trash and the rename row's buttons are drawn in the dark
// appearance's colours, light on dark; a light sheet draws them dark. The rows are made before
// they join the sheet, so they take its appearance, not the one they start with.
TEST_F(LayoutPresetViewTest, TheManagementSheetsButtonsReadInEitherAppearance) {
    const DashboardPreset work = preset("Work", {"a"});
    const DashboardPreset home = preset("Home", {"a"});
    settings.settings.modify([&](PelmoxSettings& s) { s.dashboardPresets = {work, home}; });
    // The most opaque pixel of an icon: its ink.
    const auto ink = [](const QIcon& icon) {
        // Scaled to at most 14 by 14 and converted to a format with plain alpha, so that each
        // pixel's opacity and colour can be read directly.
        const QImage image = icon.pixmap(14, 14).toImage().convertToFormat(QImage::Format_ARGB32);
        // Starts at alpha 0 and is replaced only by a strictly more opaque pixel, so an entirely
        // blank icon gives transparent black and the first of equally opaque pixels wins.
        QColor best(Qt::transparent);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > best.alpha()) best = image.pixelColor(x, y);
        return best;
    };
    // Dark comes round again after light, so colours carried over from one sheet to the next would
    // show up in the third pass.
    for (const Appearance appearance : {Appearance::dark, Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(isDark(appearance) ? "dark" : "light");
        ManagePresetsSheet sheet(settings);
        sheet.setAttribute(Qt::WA_DontShowOnScreen);
        sheet.setPalette(paletteFor(appearance));
        // Renaming starts before the sheet is shown, so the sheet has the rename row's Cancel as
        // well as a pencil button to measure.
        sheet.startRename(home);
        sheet.show();
        QApplication::processEvents();
        const int background = sheet.palette().color(QPalette::Window).lightness();
        const auto pencil = sheet.findChild<QToolButton*>(QStringLiteral("PresetRenameButton"));
        const auto cancel = sheet.findChild<QPushButton*>(QStringLiteral("PresetRenameCancel"));
        ASSERT_NE(pencil, nullptr);
        ASSERT_NE(cancel, nullptr);
        for (const QColor color : {ink(pencil->icon()), cancel->palette().color(QPalette::ButtonText)}) {
            // Lightness runs from 0 to 255. On a background of 50, for example, the ink must lie
            // above 140, which rules out dark on dark.
            EXPECT_GT(std::abs(color.lightness() - background), 90) << color.name().toStdString();
        }
        // Turned while open, the rows follow and the typed name stays.
        sheet.renameField()->setText(QStringLiteral("Ho"));
        sheet.setPalette(paletteFor(isDark(appearance) ? Appearance::light : Appearance::dark));
        QApplication::processEvents();
        const int turned = sheet.palette().color(QPalette::Window).lightness();
        // Looked up again and not reused, because a change of palette may replace the rows and
        // their buttons.
        const auto pencilNow = sheet.findChild<QToolButton*>(QStringLiteral("PresetRenameButton"));
        ASSERT_NE(pencilNow, nullptr);
        EXPECT_GT(std::abs(ink(pencilNow->icon()).lightness() - turned), 90);
        ASSERT_NE(sheet.renameField(), nullptr);
        // The unsaved text "Ho" must survive the change of appearance, even though it is not in
        // the settings yet.
        EXPECT_EQ(sheet.renameField()->text(), QStringLiteral("Ho"));
    }
}

// The pickers' lists open dark on the dark panel, and light on a light one, whatever the
// desktop's menus look like.
TEST_F(LayoutPresetViewTest, TheSandboxPickersOpenTheirListsInThePanelsAppearance) {
    const auto config = std::make_shared<SandboxConfig>();
    // The pickers belong to sections that are absent while the sandbox is off, so it is switched
    // on before the panel is built.
    config->update([](SandboxConfig::Values& values) { values.enabled = true; });
    // A light desktop's menus under a dark panel, and a dark desktop's under a light one.
    const QPalette desktop = QApplication::palette();
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        // Menus get the opposite appearance to the panel's, so a list that took its colours from
        // them would come out wrong in both passes.
        QApplication::setPalette(paletteFor(isDark(appearance) ? Appearance::light : Appearance::dark), "QMenu");
        SCOPED_TRACE(isDark(appearance) ? "dark" : "light");
        SandboxPanelView panel(config);
        panel.setAttribute(Qt::WA_DontShowOnScreen);
        panel.setPalette(paletteFor(appearance));
        panel.show();
        QApplication::processEvents();
        const auto pickers = panel.findChildren<QComboBox*>(QStringLiteral("SandboxPicker"));
        ASSERT_FALSE(pickers.isEmpty());
        QComboBox* picker = pickers.front();
        picker->showPopup();
        QApplication::processEvents();
        QWidget* list = picker->view();
        // Asks the popup's own top-level window and not only the list inside it, since the window
        // paints the area around the items.
        EXPECT_EQ(isDark(appearanceOf(*list->window())), isDark(appearance));
        // The items are painted in the list's colours with whatever it leaves unset taken from
        // the desktop's menus: it leaves nothing unset.
        const QPalette painted = list->palette().resolve(QApplication::palette("QMenu"));
        // resolve() fills in just the colours the list did not set. One left unset would come from
        // the opposite menu palette and could tip this check or the contrast check after it.
        EXPECT_EQ(isDark(appearanceOf(painted)), isDark(appearance));
        EXPECT_GT(std::abs(painted.color(QPalette::Text).lightness() - painted.color(QPalette::Base).lightness()), 120);
        picker->hidePopup();
        QApplication::processEvents();
    }
    // A palette set for a widget class is application-wide and outlives this test, so menus are
    // given the general palette read before the loop.
    QApplication::setPalette(desktop, "QMenu");
}

TEST_F(LayoutPresetViewTest, TheSandboxPanelEditsTheConfigurationLive) {
    SandboxPanelView panel(sandbox);
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.show();
    QApplication::processEvents();
    EXPECT_EQ(panel.width(), 210);
    // 315 is one and a half times the 210 above, so the width grows more slowly than the factor of
    // 2 passed in.
    EXPECT_EQ(SandboxPanelView::panelWidth(2.0), 315);
    EXPECT_TRUE(panel.sectionTitles().isEmpty()) << "the header alone while the sandbox is off";

    QTest::mouseClick(&panel.enabledSwitch(), Qt::LeftButton);
    test::processPostedEvents();
    EXPECT_TRUE(sandbox->values().enabled);
    EXPECT_EQ(panel.sectionTitles(), (QStringList{"POWER SOURCE", "BATTERY", "SYSTEM LOAD", "THERMAL", "MAC MODEL",
                                                   "DEVICES", "ADVANCED"}));
    QStringList values;
    for (auto* label : panel.findChildren<TokenLabel*>(QStringLiteral("SandboxSliderValue"))) values.push_back(label->text());
    EXPECT_EQ(values, (QStringList{"96W", "72%", "94%", "187", "34\u00b0C"}));
    auto* net = panel.findChild<TokenLabel*>(QStringLiteral("SandboxNetWattage"));
    // On battery the net figure is the load's draw with its sign turned, 18 W giving -18.0; the
    // adapter's 96 W does not enter into it.
    EXPECT_EQ(net->text(), QStringLiteral("Net -18.0W"));
    EXPECT_EQ(net->color(), ThemeColors::orange());
    EXPECT_EQ(panel.findChild<TokenLabel*>(QStringLiteral("SandboxLoadDraw"))->text(), QStringLiteral("~18W draw"));

    // "AC (Full)" from the first picker: the net figure turns positive and blue.
    auto* source = panel.findChildren<QComboBox*>(QStringLiteral("SandboxPicker")).at(0);
    EXPECT_EQ(source->currentText(), QStringLiteral("Battery"));
    EXPECT_EQ(source->count(), 5);
    // QComboBox sends activated() only for a choice by the user, not for setCurrentIndex(), so the
    // signal is sent by hand. Index 2 is "AC (Full)".
    Q_EMIT source->activated(2);
    test::processPostedEvents();
    EXPECT_EQ(sandbox->values().powerSource, SandboxPowerSource::acFull);
    // `net` was found before the change, so the panel has to recolour the same label.
    EXPECT_EQ(net->color(), ThemeColors::blue());

    // The adapter's slider stores whole watts.
    auto* adapter = panel.findChildren<QSlider*>(QStringLiteral("SandboxSliderControl")).at(0);
    adapter->setValue(253);  // 5 + 235 × 0.253 = 64.455
    test::processPostedEvents();
    // The slider's 253 stands for 0.253 of its range, and the resulting 64.455 is stored as 64.
    EXPECT_EQ(sandbox->values().adapterWatts, 64);

    // A monitor brings its name field; emptying it stores an empty name.
    QCheckBox* monitor = nullptr;
    for (auto* toggle : panel.findChildren<QCheckBox*>(QStringLiteral("SandboxDeviceToggle"))) {
        if (toggle->text() == QStringLiteral("Monitor")) monitor = toggle;
    }
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(panel.findChildren<QLineEdit*>(QStringLiteral("SandboxNameField")).isEmpty());
    monitor->click();
    test::processPostedEvents();
    auto fields = panel.findChildren<QLineEdit*>(QStringLiteral("SandboxNameField"));
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0]->text(), QStringLiteral("Studio Display"));
    // Selecting the whole text first lets a single Backspace empty the field.
    fields[0]->selectAll();
    QTest::keyClick(fields[0], Qt::Key_Backspace);
    test::processPostedEvents();
    // An empty name is kept as a value of its own; "Studio Display" does not come back in its
    // place.
    EXPECT_EQ(sandbox->values().monitorName, "");

    // Manual wattage is seeded with the figure shown, unclamped; off again clears it.
    sandbox->update([](SandboxConfig::Values& v) {
        v.powerSource = SandboxPowerSource::acCharging;
        v.adapterWatts = 240;
        v.systemLoad = SandboxLoadPreset::idle;
    });
    test::processPostedEvents();
    // Read before the manual setting is switched on, so it is the figure worked out from the
    // source, adapter and load, and not one taken from the override.
    const double seeded = sandbox->values().effectiveWattage();
    auto* manual = panel.findChild<QCheckBox*>(QStringLiteral("SandboxManualWattage"));
    manual->click();
    test::processPostedEvents();
    ASSERT_TRUE(sandbox->values().wattageOverride.has_value());
    EXPECT_DOUBLE_EQ(*sandbox->values().wattageOverride, seeded);
    values.clear();
    // Collected afresh, because switching to manual adds a slider, and its label is expected last.
    for (auto* label : panel.findChildren<TokenLabel*>(QStringLiteral("SandboxSliderValue"))) values.push_back(label->text());
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.0fW", seeded);
    EXPECT_EQ(values.back(), QString::fromLatin1(expected)) << "unclamped";
    // Looked up again before the second click, since the panel may have been rebuilt by the first.
    manual = panel.findChild<QCheckBox*>(QStringLiteral("SandboxManualWattage"));
    manual->click();
    test::processPostedEvents();
    EXPECT_FALSE(sandbox->values().wattageOverride.has_value());
}

TEST_F(LayoutPresetViewTest, TheDashboardShowsTheRealSandboxPanelInDeveloperMode) {
    // Developer mode is on before the window is made, because the toolbar's sandbox toggle is used
    // right after.
    devMode.setEnabled(true);
    makeWindow();
    window->toolbar().sandboxToggle().click();
    test::processPostedEvents();
    auto* panel = dynamic_cast<SandboxPanelView*>(content().sandboxPanel());
    ASSERT_NE(panel, nullptr);
    panel->enabledSwitch().click();
    test::processPostedEvents();
    // The value is read from the fixture's configuration, so the panel cannot be working on a
    // copy.
    EXPECT_TRUE(sandbox->values().enabled) << "the panel edits the dashboard's configuration";
    EXPECT_NE(presets().button().focusPolicy() & Qt::TabFocus, 0);
}

// The panel moves in from the trailing edge over 0.2 s and out again, driven by hand; with reduce
// motion it comes and goes at once.
TEST_F(LayoutPresetViewTest, TheSandboxPanelSlidesInAndOutUnlessMotionIsReduced) {
    devMode.setEnabled(true);
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "animated");
        // Each pass gets a new window, so nothing of the first pass's slide is left when reduce
        // motion is set.
        makeWindow();
        HostEnvironment::of(content())->setReduceMotion(reduced);
        // The toggle starts a move at once; it is held before the event loop runs, so a slow
        // machine cannot let it finish on the wall clock before the test drives it.
        const auto toggle = [this] {
            window->toolbar().sandboxToggle().click();
            // Both checks are needed: after a close with reduce motion there is no slide at all,
            // and after an opening there is a slide without an animation.
            if (TrailingSlide* moving = content().sandboxSlide(); moving && moving->animation())
                moving->animation()->pause();
            test::processPostedEvents();
        };
        toggle();
        ASSERT_NE(content().sandboxPanel(), nullptr);
        TrailingSlide* slide = content().sandboxSlide();
        ASSERT_NE(slide, nullptr);
        // The panel has its final width from the start, while the slide around it grows towards
        // that width.
        const int full = content().sandboxPanel()->width();
        if (reduced) {
            EXPECT_EQ(slide->animation(), nullptr);
            EXPECT_EQ(slide->width(), full);
            toggle();
            EXPECT_EQ(content().sandboxSlide(), nullptr) << "gone at once";
            continue;
        }
        QVariantAnimation* in = slide->animation();
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->duration(), 200);
        in->setCurrentTime(100);
        EXPECT_GT(slide->width(), 0);
        EXPECT_LT(slide->width(), full) << "half way in";
        EXPECT_EQ(content().sandboxPanel()->width(), full) << "the panel keeps its width as it moves";
        in->setCurrentTime(200);
        EXPECT_EQ(slide->width(), full);
        // The animation is gone once it reaches its end, so `in` is not used after this point.
        EXPECT_EQ(slide->animation(), nullptr) << "nothing runs once it is in";

        toggle();
        // The content stops offering the panel as soon as closing begins, though the slide that
        // carries it is still moving and still there.
        EXPECT_EQ(content().sandboxPanel(), nullptr) << "going";
        QVariantAnimation* out = slide->animation();
        ASSERT_NE(out, nullptr);
        out->setCurrentTime(out->duration() / 2);
        EXPECT_LT(slide->width(), full);
        // Turned back midway: the same panel comes back in, taking half the time.
        toggle();
        EXPECT_EQ(content().sandboxSlide(), slide);
        ASSERT_NE(slide->animation(), nullptr);
        // The way out was stopped at its middle, so half the distance remains and 100 of the full
        // 200 ms is left for it.
        EXPECT_EQ(slide->animation()->duration(), 100);
        slide->animation()->setCurrentTime(slide->animation()->duration());
        EXPECT_EQ(slide->width(), full);

        toggle();
        ASSERT_NE(slide->animation(), nullptr);
        slide->animation()->setCurrentTime(slide->animation()->duration());
        // The slide is looked for after the posted events have run, as its removal may follow the
        // end of the animation.
        test::processPostedEvents();
        EXPECT_EQ(content().sandboxSlide(), nullptr) << "gone once it is out";
    }
}

}  // namespace
}  // namespace pelmox
