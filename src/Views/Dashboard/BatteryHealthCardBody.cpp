/*
 * Builds the card's widgets once in the constructor and afterwards only refills them. Changes of
 * the view model, the health figure and the capacity log lead to refresh(), which copies the
 * current values into model_ and then writes the texts, visibility and chart inputs derived from
 * them. The replace button takes a separate path: confirmReplacement() passes the alerts and the
 * action to the model's confirmation and leaves the running of the action to it.
 */
#include "Views/Dashboard/BatteryHealthCardBody.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Platform/Desktop/Alerts.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/BatteryServiceReads.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Charts/BatteryTrendChartView.h"
#include "Views/Shared/MetricDivider.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/CellHealthView.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/LocaleDates.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr FontSpec kCardSectionSymbolFont{11, FontWeight::semibold};
constexpr FontSpec kCardSectionLabelFont{10, FontWeight::bold, FontDesign::standard, false, 1.2};
constexpr FontSpec kBreakdownFont{11};
constexpr FontSpec kIdentitySymbolFont{12, FontWeight::semibold};
constexpr FontSpec kIdentityTitleFont{11, FontWeight::medium};
constexpr FontSpec kIdentitySubtitleFont{10};
constexpr FontSpec kReplaceButtonFont{11, FontWeight::medium};

// The parent owns the label; the returned pointer serves for further setup and for later updates
// from refresh().
TokenLabel* cardText(QWidget* parent, const Color& color, double opacity, const FontSpec& font) {
    auto* label = new TokenLabel(color, parent);
    label->setOpacity(opacity);
    setScaledFont(*label, font);
    return label;
}

// A titled block of the card: a tinted symbol and a spaced capital label above the content.
QWidget* cardSection(QWidget* parent, const char* label, const char* icon, const Color& tint, QWidget* content) {
    auto* section = new QWidget(parent);
    // The visible title doubles as the object name, so changing the wording also changes what a
    // lookup by name finds.
    section->setObjectName(QString::fromUtf8(label));
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SymbolView(icon, kCardSectionSymbolFont, tint, 1, section), 0, Qt::AlignVCenter);
    auto* title = cardText(section, SystemColors::primary(), 0.55, kCardSectionLabelFont);
    title->setText(QString::fromUtf8(label));
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    stack->addLayout(header);
    // Some callers create the content without a parent; from here the section owns and deletes it.
    content->setParent(section);
    // The stretch gives spare height to the content, while the header keeps its own.
    stack->addWidget(content, 1);
    return section;
}

// A borderless button whose title is written in the accent colour; the focus ring shows where
// the keyboard is.
class PlainTextButton final : public QAbstractButton {
  public:
    PlainTextButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setScaledFont(*this, kReplaceButtonFont);
    }

    QSize sizeHint() const override {
        // Measured from the current font with a margin of 4 at each side and 2 above and below: a
        // text of 90 by 14 asks for 98 by 18.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 8, metrics.height() + 4};
    }
    // A plain widget without a layout reports no minimum, and a narrow row could then squeeze the
    // title.
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(*this);
        painter.setPen(resolvedColor(SystemColors::accent(), appearance, isDown() ? 0.6 : 1));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        paintFocusRingIfFocused(painter, *this, 4);
    }
    void changeEvent(QEvent* event) override {
        // Layouts keep using the old size hint until told, so a larger text scale would clip the
        // title.
        if (event->type() == QEvent::FontChange) updateGeometry();
        QAbstractButton::changeEvent(event);
    }
};

}  // namespace

BatteryHealthCardBody::BatteryHealthCardBody(PowerViewModel& viewModel, Services services, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), services_(std::move(services)) {
    setObjectName(QStringLiteral("BatteryHealthCardBody"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(8);

    cells_ = new CellHealthView;
    cellSection_ = new QWidget(this);
    auto* cellStack = new QVBoxLayout(cellSection_);
    cellStack->setContentsMargins(0, 0, 0, 0);
    cellStack->setSpacing(8);
    cellStack->addWidget(cardSection(cellSection_, "CELL HEALTH", "cylinder.split.1x2.fill", ThemeColors::teal(), cells_));
    // The divider sits inside cellSection_ so that it disappears together with the cells when
    // there are no readings.
    cellStack->addWidget(new MetricDivider(cellSection_));
    root->addWidget(cellSection_);

    auto* trends = new QHBoxLayout;
    trends->setSpacing(16);
    auto* health = new QWidget;
    auto* healthStack = new QVBoxLayout(health);
    healthStack->setContentsMargins(0, 0, 0, 0);
    healthStack->setSpacing(6);
    breakdown_ = cardText(health, SystemColors::primary(), 0.55, kBreakdownFont);
    breakdown_->setObjectName(QStringLiteral("healthBreakdown"));
    infoTip(*breakdown_, QString::fromUtf8(BatteryHealthCardModel::breakdownTip));
    healthStack->addWidget(breakdown_);
    healthTrend_ = new HealthTrendView(health);
    healthStack->addWidget(healthTrend_, 1);
    // Both trend sections get a stretch of 1 and so share the width evenly: 616 points less the
    // gap of 16 leave 300 for each, if their minimum widths allow it.
    trends->addWidget(cardSection(this, "HEALTH TREND", "waveform.path.ecg", ThemeColors::green(), health), 1);
    cycleTrend_ = new CycleTrendView;
    trends->addWidget(cardSection(this, "CYCLE COUNT", "arrow.triangle.2.circlepath", ThemeColors::blue(), cycleTrend_), 1);
    root->addLayout(trends, 1);

    root->addWidget(buildIdentityRow());

    // The delivered value is ignored, which lets one generic lambda serve publishers of different
    // types; refresh() reads each source again itself.
    const auto refreshSoon = [this](const auto&) { refresh(); };
    observers_.push_back(observeOnGuiThread(viewModel_.currentState, this, refreshSoon));
    observers_.push_back(observeOnGuiThread(viewModel_.displayState, this, refreshSoon));
    observers_.push_back(observeOnGuiThread(viewModel_.batteryEpoch, this, refreshSoon));
    if (services_.healthProvider) {
        observers_.push_back(observeOnGuiThread(systemHealthPercent(*services_.healthProvider), this, refreshSoon));
    }
    // Fills the card for the first time. This has to follow the building of both trends and the
    // identity row, because refresh() uses those pointers without checking them.
    refresh();
}

// Child widgets are deleted later, in the QWidget destructor. Clearing here ends the callbacks
// first, whatever position observers_ has among the fields.
BatteryHealthCardBody::~BatteryHealthCardBody() { observers_.clear(); }

// Sets the row, its two labels and the button as members besides returning the row, so it must run
// before the first refresh().
QWidget* BatteryHealthCardBody::buildIdentityRow() {
    identityRow_ = new QWidget(this);
    identityRow_->setObjectName(QStringLiteral("batteryIdentity"));
    auto* row = new QHBoxLayout(identityRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolView("bolt.batteryblock.fill", kIdentitySymbolFont, ThemeColors::teal(), 1, identityRow_),
                   0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    identityTitle_ = cardText(identityRow_, SystemColors::primary(), 0.7, kIdentityTitleFont);
    identityTitle_->setObjectName(QStringLiteral("identityTitle"));
    identitySubtitle_ = cardText(identityRow_, SystemColors::primary(), 0.45, kIdentitySubtitleFont);
    identitySubtitle_->setObjectName(QStringLiteral("identitySubtitle"));
    texts->addWidget(identityTitle_);
    texts->addWidget(identitySubtitle_);
    row->addLayout(texts);
    row->addStretch(1);
    // Keeps a gap before the button even when long texts leave the stretch no width.
    row->addSpacing(8);
    replaceButton_ = new PlainTextButton(QString::fromUtf8(BatteryHealthCardModel::replaceButton), identityRow_);
    replaceButton_->setObjectName(QStringLiteral("replaceBattery"));
    replaceButton_->setToolTip(QString::fromUtf8(BatteryHealthCardModel::replaceHelp));
    replaceButton_->setAccessibleName(QString::fromUtf8(BatteryHealthCardModel::replaceButton));
    // The tooltip needs a pointer, so the same help is also given to screen readers as the
    // description.
    replaceButton_->setAccessibleDescription(QString::fromUtf8(BatteryHealthCardModel::replaceHelp));
    connect(replaceButton_, &QAbstractButton::clicked, this, [this] { confirmReplacement(); });
    row->addWidget(replaceButton_, 0, Qt::AlignVCenter);
    return identityRow_;
}

void BatteryHealthCardBody::setCapacityLog(std::vector<CapacityLogEntry> log) {
    // The log is kept because refresh() needs it again when other sources change, long after the
    // host handed it over.
    capacityLog_ = std::move(log);
    refresh();
}

void BatteryHealthCardBody::followCapacityLog(Published<std::vector<CapacityLogEntry>>& log) {
    setCapacityLog(log.get());
    observers_.push_back(observeOnGuiThread(log, this, [this](const std::vector<CapacityLogEntry>& value) {
        setCapacityLog(value);
    }));
}

void BatteryHealthCardBody::refresh() {
    // The model's inputs are set before anything is asked of it; a text read earlier would still
    // describe the previous state.
    model_.state = viewModel_.currentState.get();
    model_.epoch = viewModel_.batteryEpoch.get();
    model_.systemHealthPercent =
        services_.healthProvider ? systemHealthPercent(*services_.healthProvider).get() : std::nullopt;
    // One copy serves the whole pass, so the cell readings and the design cycle count belong to
    // the same display state.
    const DisplayState display = viewModel_.displayState.get();

    // Missing diagnostics and diagnostics without cell readings both end as an empty optional,
    // which hides the section.
    const auto cellHealth = display.diagnostics ? display.diagnostics->cellHealth : std::nullopt;
    cellSection_->setVisible(cellHealth.has_value());
    cells_->setCellHealth(cellHealth);

    const auto breakdown = model_.breakdownText();
    breakdown_->setVisible(breakdown.has_value());
    // The text is cleared along with hiding, so the hidden label does not keep an outdated
    // breakdown.
    breakdown_->setText(qtext(breakdown.value_or("")));
    // The forecast is computed from the same log that the chart receives, so the curve and its
    // continuation rest on the same entries.
    healthTrend_->setInputs(capacityLog_, model_.trendCurrentHealth(), viewModel_.healthForecast(capacityLog_));
    cycleTrend_->setInputs(capacityLog_, display.designCycleCount, model_.currentCycles(),
                           viewModel_.cycleForecast(capacityLog_));
    healthTrend_->setBatteryInstalled(model_.batteryInstalled());
    cycleTrend_->setBatteryInstalled(model_.batteryInstalled());

    identityRow_->setVisible(model_.showsIdentityRow());
    // Chosen at each refresh; an empty function must not be passed on, since calling one throws
    // std::bad_function_call.
    const auto dateText = services_.dateText ? services_.dateText : localeShortDate;
    identityTitle_->setText(qtext(model_.identityTitle(dateText)));
    const auto subtitle = model_.identitySubtitle();
    identitySubtitle_->setVisible(subtitle.has_value());
    identitySubtitle_->setText(qtext(subtitle.value_or("")));
}

void BatteryHealthCardBody::confirmReplacement() {
    // With no way to ask, the click does nothing, and no epoch is opened unconfirmed.
    if (!services_.alerts) return;
    // The fallback captures the view model itself and not the body, so running it does not depend
    // on this widget still being there.
    auto mark = services_.markBatteryReplaced ? services_.markBatteryReplaced
                                              : std::function<void()>([&viewModel = viewModel_] {
                                                    viewModel.markBatteryReplaced();
                                                });
    BatteryHealthCardModel::confirmReplacement(*services_.alerts, std::move(mark));
}

void BatteryHealthCardBody::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs each time the card is shown, not just once. Nothing is redrawn from here; a new figure
    // arrives through the observer registered in the constructor.
    if (services_.healthProvider) refreshSystemHealth(*services_.healthProvider);
}

}  // namespace pelmox
