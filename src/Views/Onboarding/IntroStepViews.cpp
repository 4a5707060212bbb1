/*
 * Makes the first two setup pages: a welcome page with bullets, and a page of cards that explains
 * later permission requests. Both are plain functions rather than widget classes: they fill a
 * StepFrame::Spec with texts and button actions, build the frame, then add rows from the constant
 * tables to its content layout. Nothing is observed or refreshed, because the texts are fixed. The
 * buttons call moveOn() or goBack() on the shared OnboardingState through a weak pointer.
 */
#include "Views/Onboarding/IntroStepViews.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Onboarding/OnboardingState.h"
#include "Views/Shared/SetupSteps/StepSymbol.h"
#include "Views/Shared/SetupSteps/StepFrame.h"
#include "Views/Shared/SetupSteps/StepWidgets.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

namespace {

// Both pointers refer to string literals, which live as long as the program, so the table can be
// constexpr and owns nothing.
struct Bullet {
    const char* symbol;
    const char* text;
};

// Kept in display order. The texts are UTF-8 with characters beyond ASCII, such as the dash, so
// they must go through QString::fromUtf8().
constexpr Bullet welcomeBullets[] = {
    {"gauge.with.dots.needle.bottom.50percent",
     "See live wattage, per-component power, and per-app energy use in the menu bar."},
    {"battery.100.bolt", "Track battery health, cycles, and temperature trends over weeks and months."},
    {"slider.horizontal.3",
     "Cap charging at 80%, schedule smart top-offs, and force-discharge on demand to extend battery life."},
    {"lock.shield", "All data stays on your Mac — no cloud, no analytics, no tracking."},
};

// On the card, when is shown above why and in the quieter secondary colour.
struct Permission {
    const char* symbol;
    const char* title;
    const char* when;
    const char* why;
};

constexpr Permission permissions[] = {
    {"bell.badge.fill", "Notifications", "When you set up a battery-threshold alert or a hot-charging warning.",
     "Lets Pelmox post actionable system notifications when battery hits a level you've set."},
    {"calendar", "Calendar", "When you enable the calendar-based battery prediction feature.",
     "Pelmox reads upcoming events to estimate whether your battery will last until your next meeting. Read-only — "
     "Pelmox never modifies your calendar."},
    {"location.fill", "Location", "When you set up a geofence-based smart top-off rule.",
     "Lets Pelmox top up the battery before you leave home for a trip. Pelmox doesn't track your location otherwise."},
    {"dot.radiowaves.left.and.right", "Bluetooth", "When you view the connected devices section.",
     "Reads battery levels from your AirPods, mouse, keyboard, and other Bluetooth accessories to show in the "
     "topology view."},
};

// The symbol sits in a column of fixed width, 24, so the texts of stacked rows start at one edge
// whatever the symbol; the text has stretch 1 and takes the rest.
QWidget* bulletRow(const char* symbol, const char* text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(symbolColumn(symbol, {15}, SystemColors::accent(), 24, 0, row));
    layout->addWidget(stepText(QString::fromUtf8(text), {13}, SystemColors::label(), 0.85, true, row), 1);
    return row;
}

// A card of the permissions list: symbol, then the title over its lines.
QWidget* infoCard(const std::string& symbol, const Color& tint, const QString& title,
                  const std::vector<std::pair<QString, double>>& lines, QWidget* parent) {
    auto* card = controlCard(8, 10, parent);
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(symbolColumn(symbol, StepFonts::title3, tint, 28, 1, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(stepText(title, {12, FontWeight::semibold}, SystemColors::label(), 1, true, card));
    // The number beside a line is its opacity, and a negative one selects the secondary colour
    // instead. For example, 0.78 gives the label colour at 0.78, while -1 gives the secondary
    // colour at 1; how far below zero it lies makes no difference.
    for (const auto& [line, opacity] : lines) {
        const bool secondary = opacity < 0;
        texts->addWidget(stepText(line, StepFonts::caption, secondary ? SystemColors::secondaryLabel() : SystemColors::label(),
                                  secondary ? 1 : opacity, true, card));
    }
    layout->addLayout(texts, 1);
    return card;
}

}  // namespace

StepFrame* makeWelcomeStepView(const std::shared_ptr<OnboardingState>& state, QWidget* parent) {
    // The button's action outlives this call, so it must not capture the state parameter by
    // reference. A weak pointer also keeps the button from prolonging the state's life: once the
    // state is gone, a press does nothing.
    const std::weak_ptr<OnboardingState> weak = state;
    StepFrame::Spec spec;
    spec.title = QStringLiteral("Pelmox tracks every watt your Mac uses.");
    spec.subtitle = QStringLiteral(
        "A menu-bar app for real-time power monitoring, battery health, and charge control. Setup takes about a "
        "minute.");
    spec.primaryLabel = QStringLiteral("Get started");
    spec.primaryAction = [weak] {
        if (const auto state = weak.lock()) state->moveOn(OnboardingStep::welcome);
    };
    auto* frame = new StepFrame(std::move(spec), parent);
    auto& content = frame->content();
    content.setSpacing(22);
    auto* symbol = new StepSymbol("bolt.fill", 100, SystemColors::accent(), frame);
    content.addWidget(symbol);
    auto* bullets = new QVBoxLayout;
    bullets->setSpacing(10);
    // The 4 on top adds to the content spacing of 22, so the bullets start 26 below the symbol.
    bullets->setContentsMargins(0, 4, 0, 0);
    for (const auto& bullet : welcomeBullets) bullets->addWidget(bulletRow(bullet.symbol, bullet.text, frame));
    content.addLayout(bullets);
    // Asked for while the frame is still being built, before the caller gets it to show.
    symbol->animateInWhenShown();
    return frame;
}

StepFrame* makePermissionsOverviewStepView(const std::shared_ptr<OnboardingState>& state, QWidget* parent) {
    const std::weak_ptr<OnboardingState> weak = state;
    StepFrame::Spec spec;
    spec.title = QStringLiteral("A heads-up about permissions");
    spec.subtitle = QStringLiteral(
        "Pelmox asks for macOS permissions only when you actually use a feature that needs them. Here's the whole "
        "menu up front so nothing is a surprise.");
    spec.primaryLabel = QStringLiteral("Got it");
    spec.primaryAction = [weak] {
        if (const auto state = weak.lock()) state->moveOn(OnboardingStep::permissionsOverview);
    };
    // The welcome page leaves the secondary fields at their defaults; this page has a step to
    // return to, so it fills them.
    spec.secondaryLabel = QStringLiteral("Back");
    spec.secondaryAction = [weak] {
        if (const auto state = weak.lock()) state->goBack();
    };
    auto* frame = new StepFrame(std::move(spec), parent);
    auto& content = frame->content();
    content.setSpacing(14);
    content.addWidget(new StepSymbol("hand.raised.fill", 80, SystemColors::accent(), frame));
    auto* cards = new QVBoxLayout;
    cards->setSpacing(8);
    // The promise comes first and in green, which sets it apart from the accent-coloured
    // permission cards below.
    cards->addWidget(infoCard("lock.shield.fill", ThemeColors::green(), QStringLiteral("Your data never leaves your Mac."),
                              {{QStringLiteral("Power history, battery samples, and per-app energy use are stored in a "
                                               "local SQLite database. No telemetry, no analytics, no cloud sync."),
                                -1}},
                              frame));
    for (const auto& permission : permissions) {
        // Two lines per card: when at -1, so in the secondary colour, and why in the label colour
        // at 0.78.
        cards->addWidget(infoCard(permission.symbol, SystemColors::accent(), QString::fromUtf8(permission.title),
                                  {{QString::fromUtf8(permission.when), -1}, {QString::fromUtf8(permission.why), 0.78}},
                                  frame));
    }
    content.addLayout(cards);
    auto* footnote = stepText(QStringLiteral("You can revoke any of these any time in System Settings → Privacy & Security."),
                              StepFonts::caption, SystemColors::secondaryLabel(), 1, true, frame);
    footnote->setAlignment(Qt::AlignHCenter);
    footnote->setContentsMargins(0, 4, 0, 0);
    content.addWidget(footnote);
    // The parent owns the frame; with the default null parent, the caller has to give it one or
    // delete it.
    return frame;
}

}  // namespace pelmox
