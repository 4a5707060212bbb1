/*
 * Builds the gallery entries for the charge-limit card, its gauge and its shortcut sheet. A card
 * entry carries a set-up function that shapes a scene, and its builder makes a page owning that
 * scene, applies the set-up, pumps the scene and only then creates the card. An optional last step
 * drives the finished card's controller, for states that follow from an action. The gauge page
 * needs no scene, since values are set directly on each gauge, and the sheet is opened with
 * callbacks that do nothing.
 */
#include "BatteryControlGallery.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "BatteryControlStripGallery.h"
#include "ChargeLimitScene.h"
#include "GalleryBlocks.h"
#include "Views/Shared/BatteryControl/ChargeLimitCardView.h"
#include "Views/Shared/BatteryControl/ChargeLimitGauge.h"
#include "Views/Shared/BatteryControl/ChargeLimitShortcutSheet.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox::gallery {
namespace {

using namespace std::chrono_literals;

// A card on a page of its own width; the page owns the scene the card reads and lets the card
// go first.
class CardPage final : public QWidget {
public:
    // Gives the strip's scene a helper that holds an explicit limit of 80 before any strip can
    // read it. The page keeps the card's width apart from its own, which is 24 points more for the
    // two margins: 404 for a card of 380.
    CardPage(SettingsManager& settings, int width) : scene(settings), width_(width) {
        HelperState helper;
        helper.chargeLimit = 80;
        helper.chargeLimitSet = true;
        strips.helperState.set(helper);
        setFixedWidth(width + 2 * margin);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(margin, margin, margin, margin);
    }
    // Qt would delete the children only in the QWidget base destructor, after both scenes are
    // gone. Deleting them here keeps the scenes alive for as long as a card can read them. The
    // search returns its own list, so the loop is not disturbed as children leave the page.
    ~CardPage() override { qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }

    // Must follow the scene's set-up, because the card's controller is made from the scene here.
    // Without a strip the card receives an empty factory. The returned card belongs to the page,
    // so callers must not delete it.
    ChargeLimitCardView& addCard(bool withStrip) {
        BatteryControlStripFactory strip;
        if (withStrip) strip = strips.factory();
        auto* card = new ChargeLimitCardView(scene.makeCardController(), strip, this);
        layout()->addWidget(card);
        // Measured at its own width from the start, as a card placed in a laid-out grid is: the
        // page's height is taken before a later width could change what the card shows.
        card->resize(width_, card->sizeHint().height());
        return *card;
    }

    // Added on either side of the card, both in the page's fixed width and in its layout.
    static constexpr int margin = 12;
    ChargeLimitScene scene;
    StripScene strips;

private:
    int width_;
};

using CardSetUp = std::function<void(ChargeLimitScene&)>;
using CardAfter = std::function<void(ChargeLimitScene&, ChargeLimitCardView&)>;

// The set-up function is called without a test and so must not be empty, while the later callback
// may be. Both are moved into the builder, which makes a new page and a new scene on every call.
GalleryEntry cardEntry(std::string name, std::string description, int width, CardSetUp set, bool withStrip = false,
                       CardAfter after = {}) {
    return {std::move(name), std::move(description), 2,
            [width, set = std::move(set), withStrip,
             after = std::move(after)](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                auto page = std::make_unique<CardPage>(workspace.settings(), width);
                set(page->scene);
                // Pumped between the set-up and the card, so that the controller is created from a
                // scene whose set-up work has already been given its turn.
                page->scene.pump();
                ChargeLimitCardView& card = page->addCard(withStrip);
                // Comes last because it needs a card to act on: a commit or a failed action has to
                // reach a controller that a view already shows.
                if (after) after(page->scene, card);
                return page;
            }};
}

// A gauge under a caption saying what it shows.
void addGauge(QVBoxLayout& column, const QString& caption, std::optional<int> current, double limit, bool ready,
              int width = 320, bool hovered = false) {
    // The label and the gauge are created without a parent; adding them to a column already
    // installed on a widget makes that widget their owner.
    auto* label = new TokenLabel(SystemColors::primary());
    label->setText(caption);
    label->setOpacity(0.6);
    setScaledFont(*label, {11});
    column.addWidget(label);
    auto* gauge = new ChargeLimitGauge;
    gauge->setFixedWidth(width);
    // An empty value stands for an unknown charge, which is a different state from a charge of
    // zero.
    gauge->setCurrentPercent(current);
    gauge->setLimit(limit);
    gauge->setReady(ready);
    column.addWidget(gauge);
    column.addSpacing(10);
    if (hovered) {
        // The page has not been shown yet, so the gauge has no real geometry. Sizing it and
        // activating its layout places the slider first; otherwise the centre taken below would
        // come from a slider that is not yet laid out.
        gauge->resize(width, gauge->sizeHint().height());
        gauge->layout()->activate();
        auto& slider = gauge->slider();
        const QPointF at = slider.area().center();
        // A move with no button held is what a hovering pointer sends. The event is delivered at
        // once by sendEvent, which does not take ownership, so it can live on the stack. The same
        // point serves as local and global position.
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &move);
    }
}

std::unique_ptr<QWidget> gaugesPage(GalleryWorkspace&) {
    auto widget = page(344, 12, 4);
    // The cast is unchecked and relies on page() installing a vertical box layout.
    auto& column = *static_cast<QVBoxLayout*>(widget->layout());
    addGauge(column, QStringLiteral("Not ready: no handle, the limit still loading"), 64, 80, false);
    addGauge(column, QStringLiteral("Ready, idle: 64 % charged, limit 80 %"), 64, 80, true);
    // The width has to be spelled out here, since the hover flag is the parameter after it.
    addGauge(column, QStringLiteral("Active (hovered): the handle glows and grows"), 74, 80, true, 320, true);
    addGauge(column, QStringLiteral("Charge unknown, limit 20 %"), std::nullopt, 20, true);
    addGauge(column, QStringLiteral("Full at a 100 % limit"), 100, 100, true);
    // The caption names the width that is passed, so the two must be changed together.
    addGauge(column, QStringLiteral("Narrowest slot: 49 points"), 50, 60, true, 49);
    return widget;
}

std::unique_ptr<QWidget> shortcutSheet(GalleryWorkspace&) {
    auto sheet = std::make_unique<ChargeLimitShortcutSheet>([](int) {}, [] {});
    // Keeps the sheet from blocking input to the gallery's other windows while it is on show.
    sheet->setWindowModality(Qt::NonModal);
    return sheet;
}

}  // namespace

std::vector<GalleryEntry> batteryControlEntries() {
    // Makes a set-up function for a power adapter with the system's limit at 80. It takes the gate
    // first and the watts second, the reverse of onAdapter: native(paused, 0) becomes onAdapter(0,
    // paused, 80). Both values are copied, so the result outlives this function.
    const auto native = [](ChargeGateState gate, double watts) {
        return [gate, watts](ChargeLimitScene& scene) { scene.onAdapter(watts, gate, 80); };
    };
    return {
        cardEntry("charge-limit-card-native-paused",
                  "Charge-limit card: the system holds 80 %, helper never set up (invitation, breadcrumb)", 380,
                  native(ChargeGateState::paused, 0)),
        cardEntry("charge-limit-card-native-charging", "Charge-limit card: charging towards the system's 80 %", 380,
                  [](ChargeLimitScene& scene) {
                      scene.onAdapter(14, ChargeGateState::charging, 80);
                      scene.settings.settings.modify([](PelmoxSettings& settings) {
                          // Dated a day before the virtual clock's default start instead of the
                          // real time, so the gap between the two is 24 hours on every run.
                          settings.chargeLimitAdvancedCTADismissedAt = VirtualClock::defaultWallStart() - 24h;
                      });
                  }),
        cardEntry("charge-limit-card-reenable", "Charge-limit card: approved once, helper not answering", 380,
                  [](ChargeLimitScene& scene) {
                      scene.onAdapter(0, ChargeGateState::paused, 80);
                      scene.approveHelperBefore(true);
                      // Combines an earlier approval with a failing status, which is what
                      // separates this state from a helper that was never set up.
                      scene.status.set(HelperStatus::error("Helper connection lost."));
                  }),
        cardEntry("charge-limit-card-intel", "Charge-limit card on an Intel Mac", 380,
                  [](ChargeLimitScene& scene) {
                      scene.onAdapter(0, ChargeGateState::paused, 80);
                      scene.availability = ChargeLimitAvailability::intelMac;
                  }),
        cardEntry("charge-limit-card-unsupported-os", "Charge-limit card on a macOS older than 26.4", 380,
                  [](ChargeLimitScene& scene) {
                      // Gives a bare reading at 80 % and 0 W in place of onAdapter, so that
                      // neither a charge gate nor a system limit is passed for this system
                      // version.
                      scene.power.set(ChargeLimitScene::reading(true, 80, 0));
                      scene.availability = ChargeLimitAvailability::unsupportedOS;
                  }),
        cardEntry(
            "charge-limit-card-helper-enabled",
            "Charge-limit card, helper enabled: the battery-control strip, the system's own limit as a "
            "conflict, the outdated-helper notice",
            380,
            [](ChargeLimitScene& scene) {
                scene.onAdapter(0, ChargeGateState::paused, 80);
                scene.status.set(HelperStatus::enabled());
                // Only the named field is set; the other fields of the report keep their defaults,
                // so a single conflict is told.
                scene.conflicts.send(ConflictReport{.nativeLimitActive = true});
                scene.helperOutdated.set(true);
            },
            true),
        cardEntry(
            "charge-limit-card-conflict", "Charge-limit card: AlDente installed, a limit just committed", 380,
            [](ChargeLimitScene& scene) {
                scene.onAdapter(9, ChargeGateState::charging, 80);
                scene.status.set(HelperStatus::enabled());
                scene.conflicts.send(ConflictReport{.aldenteInstalled = true});
            },
            true, [](ChargeLimitScene&, ChargeLimitCardView& card) { card.controller().chargeLimitCommitted(); }),
        cardEntry(
            "charge-limit-card-narrow",
            "Charge-limit card 359 points wide: no second buttons, no conflict chip; a failed action's toast", 359,
            [](ChargeLimitScene& scene) {
                // This card is 359 points wide where the other card entries use 380, which is what
                // drops the second buttons and the chip. The conflict is sent all the same, to
                // show that its chip stays away.
                scene.onAdapter(0, ChargeGateState::paused, 80);
                scene.conflicts.send(ConflictReport{.batfiInstalled = true});
                // Works together with the call to openBatterySettings() made once the card exists:
                // the flag is set first, and the action then fails and raises the toast.
                scene.batterySettingsOpen = false;
            },
            false, [](ChargeLimitScene&, ChargeLimitCardView& card) { card.controller().openBatterySettings(); }),
        {"charge-limit-gauges", "The charge-limit gauge not ready, ready, active, without a charge, full and narrowest",
         2, gaugesPage},
        {"charge-limit-shortcut-sheet", "The charge-limit shortcut sheet as it opens", 2, shortcutSheet},
    };
}

}  // namespace pelmox::gallery
