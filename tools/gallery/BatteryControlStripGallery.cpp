#include "BatteryControlStripGallery.h"

#include <functional>

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "GalleryBlocks.h"
#include "Utilities/ThemeColors.h"
#include "Views/BatteryControl/BatteryControlCardExtension.h"
#include "Views/BatteryControl/PelmoxPillButton.h"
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
    ~StripColumn() override { qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }

    // A strip under `caption`, its helper's state and readings set before it appears.
    BatteryControlCardExtension& add(const QString& caption, const std::optional<HelperState>& helper,
                                     const BatteryControlStripInputs& inputs) {
        auto* label = new TokenLabel(SystemColors::primary(), this);
        label->setText(caption);
        label->setOpacity(0.5);
        setScaledFont(*label, {10, FontWeight::semibold});
        layout()->addWidget(label);
        scenes_.push_back(std::make_unique<StripScene>());
        StripScene& scene = *scenes_.back();
        scene.helperState.set(helper);
        auto* strip = static_cast<BatteryControlCardExtension*>(scene.factory()({}));
        strip->setParent(this);
        strip->setInputs(inputs);
        layout()->addWidget(strip);
        static_cast<QVBoxLayout*>(layout())->addSpacing(10);
        return *strip;
    }

private:
    std::vector<std::unique_ptr<StripScene>> scenes_;
};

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

HelperState limitAt(int percent) {
    HelperState state;
    state.chargeLimit = percent;
    state.chargeLimitSet = true;
    return state;
}

std::unique_ptr<QWidget> stripsPage(bool compact) {
    auto column = std::make_unique<StripColumn>(compact ? 308 : 408);
    column->add(QStringLiteral("BELOW THE LIMIT, CHARGING PAUSED: THE SAILING BAND"), limitAt(80), on(true, 77, 0.1, compact, true));
    column->add(QStringLiteral("CHARGING TO THE LIMIT"), limitAt(80), on(true, 62, 14.2, compact));
    column->add(QStringLiteral("STARTING"), limitAt(80), on(true, 70, 0.3, compact));
    column->add(QStringLiteral("SUPPLEMENTING, A REFUSED WRITE'S ERROR"), limitAt(80), on(true, 85, -4.6, compact))
        .controller()
        .showTransientCardError("Couldn't apply the charge limit — the helper rejected the write.");
    column->add(QStringLiteral("ON BATTERY"), limitAt(75), on(false, 64, -7.4, compact));
    column->add(QStringLiteral("FULL"), limitAt(100), on(true, 100, 3, compact));
    column->add(QStringLiteral("NO HELPER STATE YET: THE GAUGE IS INERT"), std::nullopt, on(true, 80, 0.2, compact));
    return column;
}

// The pointer over `pill`, or pressing it.
void hover(PelmoxPillButton& pill) {
    const QPointF centre = QRectF(pill.rect()).center();
    QEnterEvent enter(centre, centre, centre);
    QApplication::sendEvent(&pill, &enter);
}

void press(PelmoxPillButton& pill) {
    hover(pill);
    const QPointF centre = QRectF(pill.rect()).center();
    QMouseEvent down(QEvent::MouseButtonPress, centre, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pill, &down);
}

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
            const bool loading = states[r].startsWith(QStringLiteral("loading"));
            auto* pill = new PelmoxPillButton(
                QString::fromUtf8(column.title),
                {column.accent, column.icon, column.emphasized, column.compact, loading}, widget.get());
            if (column.compact) pill->setFixedWidth(170);
            pill->setEnabled(!states[r].contains(QStringLiteral("disabled")));
            if (states[r] == QStringLiteral("hover")) hover(*pill);
            if (states[r] == QStringLiteral("pressed")) press(*pill);
            grid->addWidget(pill, r + 1, c + 1);
        }
    }
    // Too little width: a compact pill shrinks its label, then ends it in "…".
    const int last = static_cast<int>(states.size()) + 1;
    grid->addWidget(caption(QStringLiteral("narrow")), last, 0);
    for (int c = 2; c < 4; ++c) {
        auto* pill = new PelmoxPillButton(QString::fromUtf8(columns[c].title),
                                          {columns[c].accent, columns[c].icon, columns[c].emphasized, true, false},
                                          widget.get());
        pill->setFixedWidth(c == 2 ? 118 : 92);
        grid->addWidget(pill, last, c + 1);
    }
    return widget;
}

}  // namespace

BatteryControlStripFactory StripScene::factory() {
    BatteryControlStripController::Sources sources;
    sources.clock = clock;
    sources.mainQueue = queue;
    sources.helper.state = &helperState;
    return makeBatteryControlStripFactory(std::move(sources));
}

std::vector<GalleryEntry> batteryControlStripEntries() {
    return {
        {"battery-control-strip-regular",
         "The battery-control strip as the dashboard's card embeds it: the mode banner in each mode, the charge "
         "ceiling, the sailing band, a refused write's error, and the gauge before the helper's state is known",
         2, [](GalleryWorkspace&) { return stripsPage(false); }},
        {"battery-control-strip-compact",
         "The battery-control strip as the popover's section embeds it: no banner, no error row", 2,
         [](GalleryWorkspace&) { return stripsPage(true); }},
        {"pill-buttons", "The strip's pill buttons: regular and compact, plain and emphasized, in every state", 2,
         pillButtonsPage},
    };
}

}  // namespace pelmox::gallery
