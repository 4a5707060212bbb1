/*
 * Builds the gallery entries for the battery-control strip, its pill buttons and the questions
 * asked before a discharge. A strip page is a column in which every strip has a scene of its own;
 * the scene is filled first, its factory then creates the strip, and the power readings are fed in
 * last. The same page functions serve the dashboard and the popover, told apart by one compact
 * flag. Hovered and pressed buttons are produced by sending them synthetic pointer events. The
 * scene's factory passes pointers into the scene, so a scene must outlive the strips made from it.
 */
#include "BatteryControlStripGallery.h"

#include <functional>

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "GalleryBlocks.h"
#include "Utilities/ThemeColors.h"
#include "Platform/PowerManagement/LidState.h"
#include "Views/Shared/BatteryControl/BatteryControlCardExtension.h"
#include "Views/Shared/BatteryControl/HelperPermissionSheet.h"
#include "Views/Shared/BatteryControl/PelmoxPillButton.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox::gallery {
StripScene::StripScene() = default;

namespace {

// A column of captioned strips; the strips go before the scenes they read.
class StripColumn final : public QWidget {
public:
    explicit StripColumn(int width) {
        setFixedWidth(width);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->setSpacing(6);
    }
    // The scenes are members and would be destroyed before the QWidget base destructor deletes the
    // children. Deleting the strips here means none is left holding a pointer into a scene that is
    // gone.
    ~StripColumn() override { qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }

    // A strip under `caption`, its helper's state and readings set before it appears; the
    // readings' draw is first fed as `draws`, for the time estimate.
    BatteryControlCardExtension& add(const QString& caption, const std::optional<HelperState>& helper,
                                     const BatteryControlStripInputs& inputs, const std::vector<double>& draws = {},
                                     bool lidClosed = false, std::optional<HeatPauseHold> heatPause = std::nullopt,
                                     std::optional<std::string> blockedReason = std::nullopt) {
        auto* label = new TokenLabel(SystemColors::primary(), this);
        label->setText(caption);
        label->setOpacity(0.5);
        setScaledFont(*label, {10, FontWeight::semibold});
        layout()->addWidget(label);
        // Each scene is allocated on its own because its strip keeps pointers to the scene's
        // published values. The vector may move its elements as it grows, but the scenes
        // themselves stay where they are.
        scenes_.push_back(std::make_unique<StripScene>());
        StripScene& scene = *scenes_.back();
        scene.helperState.set(helper);
        scene.heatPause.set(heatPause);
        // The blocked reason and the lid are copied when the factory is made, so they must be set
        // before that; a later change to them would not reach the strip. The helper's state and
        // the heat pause are passed by pointer instead.
        scene.blockedReason = std::move(blockedReason);
        scene.lidClosed = lidClosed;
        // The first call makes the factory and the second, with an empty argument, makes the
        // strip. The cast is unchecked and relies on this factory creating that widget type.
        auto* strip = static_cast<BatteryControlCardExtension*>(scene.factory()({}));
        strip->setParent(this);
        BatteryControlStripInputs reading = inputs;
        // Every draw is fed with the other readings unchanged, and the strip ends on the caller's
        // own inputs. For draws of -11.2, -12.1 and -11.9 with inputs at -11.6, the strip receives
        // four readings, the last of them -11.6. With no draws it receives just one.
        for (double draw : draws) {
            reading.currentDrawW = draw;
            strip->setInputs(reading);
        }
        strip->setInputs(inputs);
        layout()->addWidget(strip);
        // The cast is needed because addSpacing() belongs to the box layout and not to the QLayout
        // base; the constructor installed a QVBoxLayout.
        static_cast<QVBoxLayout*>(layout())->addSpacing(10);
        // Returned so that a caller can reach the controller of the finished strip, for example to
        // show an error. The column keeps ownership.
        return *strip;
    }

private:
    // One scene for each strip, in the order they were added.
    std::vector<std::unique_ptr<StripScene>> scenes_;
};

// Makes the readings for one strip. The one percentage fills both charge fields, so the two agree
// on these pages, and an empty value leaves both unknown. Watts are positive while the battery
// charges and negative while it drains, which can also happen with the adapter connected.
BatteryControlStripInputs on(bool external, std::optional<int> percent, std::optional<double> watts, bool compact,
                             bool paused = false) {
    BatteryControlStripInputs inputs;
    inputs.externalConnected = external;
    inputs.currentCapacity = percent;
    inputs.macOSPercent = percent;
    inputs.currentDrawW = watts;
    inputs.maxCapacityMah = 4382;
    inputs.isCompact = compact;
    inputs.chargePaused = paused;
    return inputs;
}

// Sets the flag along with the number, since a limit without the flag counts as never set, even
// when the number is the default 80.
HelperState limitAt(int percent) {
    HelperState state;
    state.chargeLimit = percent;
    state.chargeLimitSet = true;
    return state;
}

// One strip for each mode, told apart by the readings rather than by a mode value. The widths of
// 308 and 408 leave 280 and 380 points for the strips once the margins of 14 on each side are
// taken off.
std::unique_ptr<QWidget> stripsPage(bool compact) {
    auto column = std::make_unique<StripColumn>(compact ? 308 : 408);
    // At 77 % the charge is 3 points under the limit of 80 and charging is paused, which is what
    // sets this apart from the strips below that are on their way to the limit.
    column->add(QStringLiteral("BELOW THE LIMIT, CHARGING PAUSED: THE SAILING BAND"), limitAt(80), on(true, 77, 0.1, compact, true));
    column->add(QStringLiteral("CHARGING TO THE LIMIT"), limitAt(80), on(true, 62, 14.2, compact));
    // The charge is below the limit and not paused, but only 0.3 W flows, against 14.2 W in the
    // strip above.
    column->add(QStringLiteral("STARTING"), limitAt(80), on(true, 70, 0.3, compact));
    // The adapter is connected, yet the draw is -4.6 W, so the battery is helping out. The error
    // is raised after the strip exists and on both pages, though the compact strip has no row to
    // show it.
    column->add(QStringLiteral("SUPPLEMENTING, A REFUSED WRITE'S ERROR"), limitAt(80), on(true, 85, -4.6, compact))
        .controller()
        .showTransientCardError("Couldn't apply the charge limit — the helper rejected the write.");
    column->add(QStringLiteral("ON BATTERY"), limitAt(75), on(false, 64, -7.4, compact));
    column->add(QStringLiteral("FULL"), limitAt(100), on(true, 100, 3, compact));
    // The readings are complete here; only the helper's state is absent, so the inert gauge comes
    // from that alone.
    column->add(QStringLiteral("NO HELPER STATE YET: THE GAUGE IS INERT"), std::nullopt, on(true, 80, 0.2, compact));
    return column;
}

// What the helper holds, told as it is: no limit, a heat pause, a write that did not take, and
// controls that cannot reach the helper.
std::unique_ptr<QWidget> truthPage(bool compact) {
    auto column = std::make_unique<StripColumn>(compact ? 308 : 408);
    HelperState unset;  // the helper's default 80, never set
    column->add(QStringLiteral("NO LIMIT SET"), unset, on(true, 83, 6.1, compact));
    // The helper's state says 54 while the heat-pause hold carries 80, the limit named in the
    // caption. At 60 % the charge lies above the lowered value and below the real one, so a strip
    // that read the helper's state alone would tell a limit of 54.
    column->add(QStringLiteral("A HEAT PAUSE OVER A LIMIT OF 80"), limitAt(54), on(true, 60, 0.1, compact, true), {},
                false, HeatPauseHold{80}, std::nullopt);
    HelperState unverified = limitAt(90);
    // The state still carries the requested 90, and only this flag says that the write was not
    // confirmed. Charging is paused at 83 %, short of that limit.
    unverified.lastWriteVerified = false;
    column->add(QStringLiteral("A WRITE THE CONTROLLER DID NOT TAKE"), unverified, on(true, 83, 0.0, compact, true))
        .controller()
        .showTransientCardError("Couldn't apply the charge limit — the charge controller refused the change.");
    // The empty draws, the open lid and the absent heat pause are spelled out only to reach the
    // last parameter, the reason for blocking the controls.
    column->add(QStringLiteral("THE HELPER IS BEING UPDATED"), limitAt(80), on(true, 83, 0.1, compact), {}, false,
                std::nullopt, std::string("The helper is being updated — changes can be made once it's back."));
    return column;
}

// A limit of 80 with an action on top of it. Each caller turns on one of the two flags, not both.
HelperState running(bool discharge, bool topUp) {
    HelperState state = limitAt(80);
    state.forceDischargeActive = discharge;
    state.topUpActive = topUp;
    return state;
}

std::unique_ptr<QWidget> actionsPage(bool compact) {
    auto column = std::make_unique<StripColumn>(compact ? 308 : 408);
    // At 92 % the charge is above the limit of 80, so there is something to discharge. The three
    // earlier draws give the time estimate a short history before the final reading of -11.6 W.
    column->add(QStringLiteral("FORCE DISCHARGE RUNNING: STATUS ROW AND ESTIMATE"), running(true, false),
                on(true, 92, -11.6, compact), {-11.2, -12.1, -11.9});
    // Charging goes on at 91 %, past the limit of 80, because the top-off is active.
    column->add(QStringLiteral("TOP-OFF RUNNING, CHARGING"), running(false, true), on(true, 91, 14.2, compact),
                {13.8, 14.4, 14.1});
    // No action is running in this state; the strip learns of the stopped discharge from the
    // reason and the time alone. The refused start is a separate message, raised through the
    // controller afterwards.
    HelperState aborted = limitAt(80);
    aborted.lastDischargeAbortReason = "Discharge stopped: the battery reached 40°C.";
    aborted.lastDischargeAbortAt = HelperDate::fromWallTime(std::chrono::system_clock::now());
    column->add(QStringLiteral("THE HELPER STOPPED A DISCHARGE, A REFUSED START"), aborted, on(true, 88, 0.2, compact))
        .controller()
        .showTransientCardError("Couldn't start the discharge — the helper rejected the request.");
    // The same charge, limit and draw as the strip above, so the difference in the discharge
    // control comes from the closed lid.
    column->add(QStringLiteral("LID CLOSED: NO DISCHARGE"), limitAt(80), on(true, 88, 0.2, compact), {}, true);
    column->add(QStringLiteral("ON BATTERY: BOTH PILLS DISABLED"), limitAt(80), on(false, 64, -7.4, compact));
    return column;
}

// Shows the sheet with callbacks that do nothing, so answering the question starts no discharge.
std::unique_ptr<QWidget> preflightPage(DischargePreflight payload) {
    auto dialog = std::make_unique<HelperPermissionSheet>(HelperPermissionPayload::discharge(payload), [] {}, [] {});
    // Keeps the sheet from blocking input to the gallery's other windows.
    dialog->setWindowModality(Qt::NonModal);
    // heightForWidth() returns -1 for a widget whose height does not depend on its width; the size
    // hint then supplies the height, so the sheet is not resized to a negative one.
    dialog->resize(420, dialog->heightForWidth(420) > 0 ? dialog->heightForWidth(420) : dialog->sizeHint().height());
    return dialog;
}

// The pointer over `pill`, or pressing it.
void hover(PelmoxPillButton& pill) {
    // Taken from the button's present rectangle, so the point falls inside it even before the grid
    // has given it a size. It is used as local, window and global position alike.
    const QPointF centre = QRectF(pill.rect()).center();
    QEnterEvent enter(centre, centre, centre);
    QApplication::sendEvent(&pill, &enter);
}

// Enters the button first, as a real pointer would, and sends no release afterwards: the button
// stays down, and no click is completed.
void press(PelmoxPillButton& pill) {
    hover(pill);
    const QPointF centre = QRectF(pill.rect()).center();
    QMouseEvent down(QEvent::MouseButtonPress, centre, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pill, &down);
}

// Lays out one row for each state and one column for each kind of button. Row 0 and column 0 hold
// the captions, so the button for state r and kind c sits at r + 1, c + 1.
std::unique_ptr<QWidget> pillButtonsPage(GalleryWorkspace&) {
    auto widget = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(widget.get());
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const QStringList states{QStringLiteral("rest"),     QStringLiteral("hover"),   QStringLiteral("pressed"),
                             QStringLiteral("disabled"), QStringLiteral("loading"), QStringLiteral("loading, disabled")};
    struct Column {
        QString caption;
        bool emphasized;
        bool compact;
        Color accent;
        const char* icon;
        const char* title;
    };
    const Column columns[] = {
        {QStringLiteral("regular"), false, false, ThemeColors::orange(), "arrow.down.to.line", "Force discharge"},
        {QStringLiteral("regular, emphasized"), true, false, ThemeColors::orange(), "stop.fill", "Halt Discharge"},
        {QStringLiteral("compact"), false, true, ThemeColors::teal(), "bolt.fill", "Top up to 100%"},
        {QStringLiteral("compact, emphasized"), true, true, ThemeColors::teal(), "stop.fill", "Halt top-off"},
    };
    // Holds the page by reference, so it may be used only inside this function while the page is
    // still owned here.
    const auto caption = [&widget](const QString& text) {
        auto* label = new TokenLabel(SystemColors::primary(), widget.get());
        label->setText(text);
        label->setOpacity(0.5);
        setScaledFont(*label, {10, FontWeight::semibold});
        return label;
    };
    for (int c = 0; c < 4; ++c) grid->addWidget(caption(columns[c].caption), 0, c + 1);
    for (int r = 0; r < states.size(); ++r) {
        grid->addWidget(caption(states[r]), r + 1, 0);
        for (int c = 0; c < 4; ++c) {
            const Column& column = columns[c];
            // The state's text drives the button: a prefix test finds both loading rows and a
            // substring test below finds both disabled rows. "loading, disabled" matches the two
            // and gets both properties, so rewording a state changes what its row shows.
            const bool loading = states[r].startsWith(QStringLiteral("loading"));
            auto* pill = new PelmoxPillButton(
                QString::fromUtf8(column.title),
                {column.accent, column.icon, column.emphasized, column.compact, loading}, widget.get());
            if (column.compact) pill->setFixedWidth(170);
            // Set before any pointer event, as Qt does not deliver mouse events to a disabled
            // widget. The hover and pressed rows are both enabled.
            pill->setEnabled(!states[r].contains(QStringLiteral("disabled")));
            if (states[r] == QStringLiteral("hover")) hover(*pill);
            if (states[r] == QStringLiteral("pressed")) press(*pill);
            grid->addWidget(pill, r + 1, c + 1);
        }
    }
    // Too little width: a compact pill shrinks its label, then ends it in "…".
    const int last = static_cast<int>(states.size()) + 1;
    grid->addWidget(caption(QStringLiteral("narrow")), last, 0);
    // Starts at 2 to take only the two compact kinds, which puts the buttons in grid columns 3 and
    // 4 under their own captions.
    for (int c = 2; c < 4; ++c) {
        auto* pill = new PelmoxPillButton(QString::fromUtf8(columns[c].title),
                                          {columns[c].accent, columns[c].icon, columns[c].emphasized, true, false},
                                          widget.get());
        // Narrower than the 170 points of the rows above: 118 for "Top up to 100%" and 92 for
        // "Halt top-off".
        pill->setFixedWidth(c == 2 ? 118 : 92);
        grid->addWidget(pill, last, c + 1);
    }
    return widget;
}

}  // namespace

// Collects what a strip's controller reads. The clock and the queue are shared, but the helper's
// state and the heat pause are pointers to this scene's members, so the scene must stay alive and
// in place for as long as a strip made here exists.
BatteryControlStripFactory StripScene::factory() {
    BatteryControlStripController::Sources sources;
    sources.clock = clock;
    sources.mainQueue = queue;
    sources.helper.state = &helperState;
    sources.helper.heatPause = &heatPause;
    // Captures a copy, so the callback gives the reason as it was when the factory was made.
    sources.helper.blockedReason = [reason = blockedReason] { return reason; };
    // A lid with a fixed answer, so the strip does not depend on the machine the gallery runs on.
    // It always reports a known position, open or closed.
    struct SceneLid final : LidState {
        explicit SceneLid(bool closed) : closed(closed) {}
        std::optional<bool> clamshellClosed() const override { return closed; }
        bool closed;
    };
    sources.lid = std::make_shared<SceneLid>(lidClosed);
    return makeBatteryControlStripFactory(std::move(sources));
}

// The small lambdas bind the compact flag or the question to a page function. They ignore the
// workspace, because the strips read their own scenes.
std::vector<GalleryEntry> batteryControlStripEntries() {
    return {
        {"battery-control-strip-regular",
         "The battery-control strip as the dashboard's card embeds it: the mode banner in each mode, the charge "
         "ceiling, the sailing band, a refused write's error, and the gauge before the helper's state is known",
         2, [](GalleryWorkspace&) { return stripsPage(false); }},
        {"battery-control-strip-compact",
         "The battery-control strip as the popover's section embeds it: no banner, no error row", 2,
         [](GalleryWorkspace&) { return stripsPage(true); }},
        {"battery-control-strip-truth-regular",
         "The strip telling what the helper holds: no limit set, a heat pause, a write the controller did not "
         "take, controls that cannot reach the helper",
         2, [](GalleryWorkspace&) { return truthPage(false); }},
        {"battery-control-strip-truth-compact", "The same in the popover's compact strip", 2,
         [](GalleryWorkspace&) { return truthPage(true); }},
        {"battery-control-strip-actions-regular",
         "The strip's actions in the dashboard's card: a running discharge with its status row and estimate, a "
         "running top-off, the helper's abort reason with a refused start, the clamshell notice, on battery",
         2, [](GalleryWorkspace&) { return actionsPage(false); }},
        {"battery-control-strip-actions-compact",
         "The strip's actions in the popover: side-by-side pills, the clamshell notice and estimate only", 2,
         [](GalleryWorkspace&) { return actionsPage(true); }},
        {"discharge-preflight-clamshell", "The question before a discharge with the lid closed (the helper permission sheet)", 2,
         [](GalleryWorkspace&) { return preflightPage(DischargePreflight::clamshellWithoutDisplay); }},
        {"discharge-preflight-displays", "The question before a discharge with external displays (the helper permission sheet)",
         2, [](GalleryWorkspace&) { return preflightPage(DischargePreflight::dischargeDisplayResetWarning); }},
        {"pill-buttons", "The strip's pill buttons: regular and compact, plain and emphasized, in every state", 2,
         pillButtonsPage},
    };
}

}  // namespace pelmox::gallery
