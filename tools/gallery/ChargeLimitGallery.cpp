/*
 * Builds the charge-limit pictures by staging a scene by hand and putting real sections or pills
 * on top of it. The path is the same for each: set the scene's state, run its queue, make a
 * controller from it, then build the widget that shows the controller. Pills that show a handshake
 * change the scene once more after the controller exists. A SceneColumn holds both the widgets and
 * the scenes they read, and the scenes share the workspace's settings.
 */
#include "ChargeLimitGallery.h"

#include <QVBoxLayout>
#include <QWidget>

#include "BatteryControlStripGallery.h"
#include "ChargeLimitScene.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Popover/ChargeLimitPopoverSection.h"
#include "Views/Popover/ChargeLimitStatusPillView.h"
#include "Views/Shared/CollapsibleSection.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox::gallery {
namespace {

using namespace std::chrono_literals;

// A popover-wide column that owns the scenes its sections read; the sections (and with them
// their controllers) go before the scenes.
class SceneColumn final : public QWidget {
  public:
    explicit SceneColumn(int width) {
        setFixedWidth(width);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(6);
    }
    // The children must be deleted in this body. Left to QWidget's own destructor, they would go
    // after the members, and controllers would still point into destroyed scenes and strips.
    ~SceneColumn() override { qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }

    // The reference stays valid when more scenes are added, since the vector moves the unique_ptrs
    // and not the scenes. That matters because a scene's feed holds pointers to its fields.
    ChargeLimitScene& addScene(SettingsManager& settings) {
        scenes_.push_back(std::make_unique<ChargeLimitScene>(settings));
        return *scenes_.back();
    }
    // The layout makes the widget a direct child of the column, which is what the destructor looks
    // for.
    void add(QWidget* widget) { layout()->addWidget(widget); }

    StripScene strips;

  private:
    std::vector<std::unique_ptr<ChargeLimitScene>> scenes_;
};

// A section recorded as collapsed would be drawn folded and hide the content the picture is for.
// The change is made in the workspace's settings, which the scene and the section share.
void unfoldAll(GalleryWorkspace& workspace) {
    workspace.settings().settings.modify([](PelmoxSettings& settings) { settings.collapsedSections.clear(); });
}

// With `withStrip`, the battery-control strip over a helper that holds 80 %.
std::unique_ptr<QWidget> sectionPage(GalleryWorkspace& workspace, const std::function<void(ChargeLimitScene&)>& set,
                                     bool withStrip = false) {
    unfoldAll(workspace);
    auto column = std::make_unique<SceneColumn>(340);
    ChargeLimitScene& scene = column->addScene(workspace.settings());
    set(scene);
    // Runs what `set` left on the main queue, so the controller starts from the finished state and
    // not halfway through it.
    scene.pump();
    // Stays default-constructed without `withStrip`, and the section is then built with no strip
    // from this scene.
    BatteryControlStripFactory strip;
    if (withStrip) {
        HelperState helper;
        helper.chargeLimit = 80;
        helper.chargeLimitSet = true;
        // The helper state is set before the factory is taken. It lives in the column, so it lasts
        // as long as the strip that reads it.
        column->strips.helperState.set(helper);
        strip = column->strips.factory();
    }
    auto* section = makeChargeLimitCollapsibleSection(scene.makeController(), strip, workspace.settings(), true);
    column->add(section);
    return column;
}

// One pill with a caption saying what it shows.
void addPill(SceneColumn& column, GalleryWorkspace& workspace, const QString& caption,
             const std::function<void(ChargeLimitScene&)>& set,
             const std::function<void(ChargeLimitScene&, ChargeLimitSectionController&)>& after = {}) {
    // A scene for each pill gives each its own clock, gate and queue, so advancing one leaves the
    // others where they were.
    ChargeLimitScene& scene = column.addScene(workspace.settings());
    set(scene);
    scene.pump();
    auto controller = scene.makeController();
    // Runs once the controller exists, so a change made here reaches it as an event. The same
    // change in `set` would merely be its starting state.
    if (after) after(scene, *controller);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    auto* label = new TokenLabel(SystemColors::primary());
    label->setText(caption);
    label->setOpacity(0.6);
    setScaledFont(*label, {11});
    // The stretch of 1 gives the caption the spare width and pushes the pill to the right edge.
    line->addWidget(label, 1);
    line->addWidget(new ChargeLimitStatusPillView(controller));
    column.add(row);
}

std::unique_ptr<QWidget> pillsPage(GalleryWorkspace& workspace) {
    auto column = std::make_unique<SceneColumn>(340);
    addPill(*column, workspace, QStringLiteral("Gate open, 14 W into the battery"),
            [](ChargeLimitScene& scene) { scene.onAdapter(14, ChargeGateState::charging, 80); });
    addPill(*column, workspace, QStringLiteral("Held at the system's 80 % limit"),
            [](ChargeLimitScene& scene) { scene.onAdapter(0, ChargeGateState::paused, 80); });
    addPill(*column, workspace, QStringLiteral("Held, limit 100 %"),
            [](ChargeLimitScene& scene) { scene.onAdapter(0, ChargeGateState::paused, 100); });
    addPill(*column, workspace, QStringLiteral("Gate open while too hot"), [](ChargeLimitScene& scene) {
        scene.onAdapter(2, ChargeGateState::charging, 80);
        // onAdapter has to come first: it fills the optional dereferenced here, and its 2 W would
        // set the phase to charging, which this line then replaces.
        scene.power.modify([](std::optional<PowerState>& state) { state->phase = PowerPhase::thermalHold; });
    });
    addPill(*column, workspace, QStringLiteral("On battery power"), [](ChargeLimitScene& scene) {
        // Neither gate nor limit is set, so both keep the scene's initial unknown.
        scene.power.set(ChargeLimitScene::reading(false, 64, -8));
    });
    addPill(*column, workspace, QStringLiteral("Gate not read yet"),
            [](ChargeLimitScene& scene) { scene.onAdapter(0, ChargeGateState::unknown, 80); });
    addPill(*column, workspace, QStringLiteral("System older than 26.4"), [](ChargeLimitScene& scene) {
        scene.availability = ChargeLimitAvailability::unsupportedOS;
    }, [](ChargeLimitScene&, ChargeLimitSectionController& controller) { controller.sectionAppeared(); });
    addPill(*column, workspace, QStringLiteral("Limit committed 1 s ago"),
            [](ChargeLimitScene& scene) { scene.onAdapter(9, ChargeGateState::charging, 80); },
            [](ChargeLimitScene& scene, ChargeLimitSectionController& controller) {
                controller.chargeLimitCommitted();
                // The clock is virtual, so the pill is pictured exactly 1 s into the handshake,
                // however long drawing takes.
                scene.advance(1s);
            });
    addPill(*column, workspace, QStringLiteral("Gate closed 2 s ago, still 3 W"),
            [](ChargeLimitScene& scene) { scene.onAdapter(3, ChargeGateState::charging, 80); },
            [](ChargeLimitScene& scene, ChargeLimitSectionController&) {
                // Moves the gate alone. The reading keeps its 3 W and its charging phase, so the
                // pill sees a closed gate with power still flowing.
                scene.setGate(ChargeGateState::paused);
                scene.advance(2s);
            });
    // The mirror case: 0.2 W is below the 0.5 W that counts as charging, so the reading stays in
    // the hold phase even after the gate opens.
    addPill(*column, workspace, QStringLiteral("Gate opened 2 s ago, 0.2 W"),
            [](ChargeLimitScene& scene) { scene.onAdapter(0.2, ChargeGateState::paused, 80); },
            [](ChargeLimitScene& scene, ChargeLimitSectionController&) {
                scene.setGate(ChargeGateState::charging);
                scene.advance(2s);
            });
    return column;
}

}  // namespace

std::vector<GalleryEntry> chargeLimitEntries() {
    return {
        {"charge-limit-control",
         "Charge Limit, helper enabled and being re-registered: the notice above the compact strip", 2,
         [](GalleryWorkspace& workspace) {
             return sectionPage(
                 workspace,
                 [](ChargeLimitScene& scene) {
                     scene.onAdapter(0, ChargeGateState::paused, 80);
                     // The three helper values go together: an enabled helper that is outdated and
                     // already being reset. They are set before the controller is made, so the
                     // section opens in that state.
                     scene.status.set(HelperStatus::enabled());
                     scene.helperOutdated.set(true);
                     scene.stalePhase.set(StaleHelperPhase::resetting);
                 },
                 true);
         }},
        {"charge-limit-reenable", "Charge Limit, approved once, helper not answering", 2,
         [](GalleryWorkspace& workspace) {
             return sectionPage(workspace, [](ChargeLimitScene& scene) {
                 scene.onAdapter(0, ChargeGateState::paused, 80);
                 // Approval is kept in the workspace's settings and not in the scene, unlike the
                 // helper status beside it.
                 scene.approveHelperBefore(true);
                 scene.status.set(HelperStatus::error("Helper connection lost. Try Reset Helper."));
             });
         }},
        {"charge-limit-system", "Charge Limit, the system's own 80 % limit holding on the adapter", 2,
         [](GalleryWorkspace& workspace) {
             // The helper status isn't touched and keeps the scene's default, disabled.
             return sectionPage(workspace,
                                [](ChargeLimitScene& scene) { scene.onAdapter(0, ChargeGateState::paused, 80); });
         }},
        {"charge-limit-system-unknown", "Charge Limit, no limit known on battery power", 2,
         [](GalleryWorkspace& workspace) {
             return sectionPage(workspace, [](ChargeLimitScene& scene) {
                 // Setting the power directly, without onAdapter, is what leaves the limit
                 // unknown.
                 scene.power.set(ChargeLimitScene::reading(false, 64, -8));
                 scene.batteryControlAvailable = false;
             });
         }},
        {"charge-limit-pills", "The charge-limit status pill in each state, with the handshakes", 2, pillsPage},
    };
}

}  // namespace pelmox::gallery
