/*
 * Assembles the gallery pages for the shared building blocks, from fonts and badges to sections
 * and tips. Every page starts from page(), which gives it a vertical layout and an environment
 * without motion; text() and detailRows() supply the recurring rows. buildingBlockEntries only
 * lists factories, and a page is built when its factory is called with a workspace. Pages that
 * depend on a setting write it there before creating the widgets that use it. The tip pages need
 * more than construction: they are shown and laid out before a tip can be opened.
 */
#include "GalleryBlocks.h"

#include <string>

#include <QLabel>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QCoreApplication>

#include "GalleryFixtures.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Models/Settings/ContainerBorderStore.h"
#include "Utilities/ThemeColors.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/SessionsView.h"
#include "Views/Shared/CollapsibleSection.h"
#include "Views/Shared/ContainerBorder.h"
#include "Views/Shared/FooterButtons.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/SevenDayHistoryNotice.h"
#include "Views/Shared/StatusBadge.h"
#include "Views/Shared/TimeScaleSelector.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TooltipOverlay.h"

namespace pelmox::gallery {

// A window of its own environment: no animation, so every picture shows a settled state.
std::unique_ptr<QWidget> page(int width, int margin, int spacing) {
    auto widget = std::make_unique<QWidget>();
    auto* environment = new HostEnvironment(*widget);
    environment->setReduceMotion(true);
    // Callers cast widget->layout() back to QVBoxLayout to reach addLayout, addSpacing and the
    // alignment argument, which QLayout lacks, so the layout must stay of this type.
    auto* layout = new QVBoxLayout(widget.get());
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    // A width of 0 leaves the page to its content, as for the badges. Otherwise the margins come
    // out of the width: 340 with a margin of 16 leaves 308 for the content.
    if (width > 0) widget->setFixedWidth(width);
    return widget;
}

namespace {

// All text here has the primary colour, and emphasis comes from the opacity alone. Wrapping is on
// by default; a caller that needs a single line turns it off, as detailRows does for its values.
TokenLabel* text(QWidget* parent, const QString& value, const FontSpec& font,
                 double opacity = 1) {
    auto* label = new TokenLabel(SystemColors::primary(), parent);
    label->setText(value);
    label->setOpacity(opacity);
    label->setWordWrap(true);
    setScaledFont(*label, font);
    return label;
}

std::unique_ptr<QWidget> scaledFontsPage() {
    auto widget = page(420, 12, 4);
    auto* layout = widget->layout();
    const std::pair<DynamicTypeSize, const char*> sizes[] = {
        {DynamicTypeSize::xSmall, "extra small"},
        {DynamicTypeSize::large, "large (standard)"},
        {DynamicTypeSize::xxxLarge, "extra extra extra large"},
        {DynamicTypeSize::accessibility2, "accessibility 2"},
    };
    for (const auto& [size, name] : sizes) {
        // Each sample size gets its own host widget and environment, already in place when text()
        // scales the label's font. Reduced motion is set again because this environment is
        // separate from the page's.
        auto* host = new QWidget(widget.get());
        auto* environment = new HostEnvironment(*host, size);
        environment->setReduceMotion(true);
        auto* rows = new QVBoxLayout(host);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(2);
        rows->addWidget(text(host, QString::fromLatin1(name), {10, FontWeight::semibold}, 0.5));
        rows->addWidget(text(host, QStringLiteral("Charging 12.6 W"), {13}));
        rows->addWidget(text(host, QStringLiteral("Semibold 12, tracked"),
                             {12, FontWeight::semibold, FontDesign::standard, false, 0.5}, 0.6));
        rows->addWidget(text(host, QStringLiteral("Serif 13 — 0123456789"),
                             {13, FontWeight::regular, FontDesign::serif}));
        rows->addWidget(text(host, QStringLiteral("Monospaced 11 — 1111 / 8888"),
                             {11, FontWeight::regular, FontDesign::monospaced}));
        layout->addWidget(host);
    }
    return widget;
}

std::unique_ptr<QWidget> badgesPage() {
    auto widget = page(0);
    auto* layout = static_cast<QVBoxLayout*>(widget->layout());
    struct Badge {
        const char* text;
        Color fill;
        bool outlined;
    };
    // The last row is about label contrast: the greys 0.6 and 0.61 stand side by side, so a switch
    // between black and white text from one to the other is visible. White is outlined, as its
    // fill alone would vanish on a light page.
    const Badge rows[][4] = {
        {{"A", ThemeColors::green(), false},
         {"B", ThemeColors::yellow(), false},
         {"C", ThemeColors::orange(), false},
         {"D", ThemeColors::red(), false}},
        {{"Limit 80%", ThemeColors::blue(), false},
         {"Paused", ThemeColors::beige(), true},
         {"Sailing", ThemeColors::teal(), true},
         {"Heat", ThemeColors::rust(), false}},
        {{"White", Color::fixed("white", RGBAColor::fromWhite(1)), true},
         {"Grey 0.6", Color::fixed("grey60", RGBAColor::fromWhite(0.6)), false},
         {"Grey 0.61", Color::fixed("grey61", RGBAColor::fromWhite(0.61)), false},
         {"P3 orange", Color::fixed("p3orange", RGBAColor::fromDisplayP3(1, 0.55, 0)), false}},
    };
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        for (const auto& badge : row) {
            StatusBadgeStyle style{badge.fill, std::nullopt};
            if (badge.outlined) style.stroke = SystemColors::secondaryLabel();
            line->addWidget(new StatusBadge(QString::fromLatin1(badge.text), style,
                                            {11, FontWeight::semibold}, widget.get()));
        }
        line->addStretch(1);
        layout->addLayout(line);
    }
    // Outside text stays text.
    layout->addWidget(new StatusBadge(QStringLiteral("<b>x</b><img src=/etc/passwd>"),
                                      {ThemeColors::purple(), std::nullopt},
                                      {11, FontWeight::semibold}, widget.get()),
                      0, Qt::AlignLeft);
    return widget;
}

std::unique_ptr<QWidget> borderPage(GalleryWorkspace& workspace, bool enabled) {
    // Written before the cards exist, and by both border entries, so neither picture depends on
    // the value the other left behind.
    workspace.settings().settings.modify(
        [enabled](PelmoxSettings& settings) { settings.showContainerBorders = enabled; });
    auto widget = page(300);
    // A braced list needs one element type, so both tuples must deduce the same one: writing 6
    // instead of 6.0 in one of them would make it an int and fail to compile. Here width is the
    // outline's thickness, not the page's.
    for (const auto& [title, radius, width] :
         {std::tuple{"Card, radius 6, line 1", 6.0, 1.0},
          std::tuple{"Panel, radius 12, line 2", 12.0, 2.0}}) {
        auto* card = new QWidget(widget.get());
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(12, 10, 12, 10);
        rows->addWidget(text(card, QString::fromLatin1(title), {13, FontWeight::semibold}));
        rows->addWidget(text(card, QStringLiteral("The outline lies inside the card."), {12},
                             0.6));
        ContainerBorder::attach(*card, radius, SystemColors::secondaryLabel(), width,
                                workspace.borders());
        widget->layout()->addWidget(card);
    }
    return widget;
}

// minHeight is a floor, not a fixed height: at 90 points wide the wrapped text needs more than 40,
// and the notice grows. The lambda captures only two numbers, so the factory can be called
// repeatedly.
GalleryEntry noticeEntry(std::string name, std::string description, int width,
                         double minHeight) {
    return {std::move(name), std::move(description), 2,
            [width, minHeight](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
                auto widget = page(width, 0, 0);
                widget->layout()->addWidget(new SevenDayHistoryNotice(minHeight, widget.get()));
                return widget;
            }};
}

// Returns a widget without a parent, so the caller must hand it on: CollapsibleSection receives it
// from its builder, and tipPage parents it itself. An empty list gives a widget without rows.
QWidget* detailRows(const std::vector<std::pair<QString, QString>>& rows) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(4);
    for (const auto& [label, value] : rows) {
        auto* line = new QHBoxLayout;
        line->addWidget(text(content, label, {12}, 0.6));
        line->addStretch(1);
        auto* shown = text(content, value, {12, FontWeight::medium});
        shown->setWordWrap(false);
        line->addWidget(shown);
        layout->addLayout(line);
    }
    return content;
}

std::unique_ptr<QWidget> sectionsPage(GalleryWorkspace& workspace) {
    // Replaces the whole set of collapsed ids, so the other three sections are unfolded whatever
    // was stored. The ids must match those given to add below: a mistyped one would leave its
    // section open.
    workspace.settings().settings.modify([](PelmoxSettings& settings) {
        settings.collapsedSections = {"timeEstimates", "recentSessions"};
    });
    // The popover's column: the sections bleed 10 points past its 10-point padding.
    auto widget = page(340, 0, 0);
    auto& settings = workspace.settings();
    // The inner builder captures rows by copy, because the parameter is gone once add returns
    // while the section may still call the builder. add itself captures by reference, so it must
    // not be kept beyond this function.
    auto add = [&](const char* title, const char* id, bool zebra, QWidget* accessory,
                   std::vector<std::pair<QString, QString>> rows) {
        widget->layout()->addWidget(new CollapsibleSection(
            {title, id, zebra}, settings, [rows] { return detailRows(rows); }, accessory,
            widget.get()));
    };
    add("Details", "details", true, nullptr,
        {{QStringLiteral("Health"), QStringLiteral("96%")},
         {QStringLiteral("Cycles"), QStringLiteral("212 cycles")},
         {QStringLiteral("Temperature"), QStringLiteral("31°C")}});
    add("Time Estimates", "timeEstimates", false, nullptr, {});
    add("Charge Limit", "chargeLimit", true,
        new StatusBadge(QStringLiteral("80%"), {ThemeColors::green(), std::nullopt},
                        {10, FontWeight::semibold}),
        {{QStringLiteral("Limit"), QStringLiteral("80%")},
         {QStringLiteral("Status"), QStringLiteral("Holding")}});
    add("Recent Sessions", "recentSessions", false, nullptr, {});
    // Markup and an ampersand in the title show how the header treats them: a label that took it
    // for rich text would drop the tags and print Lifetime in bold.
    add("<b>Lifetime</b> & stats", "lifetimeStats", true, nullptr,
        {{QStringLiteral("Operating hours"), QStringLiteral("4,120 h")}});
    static_cast<QVBoxLayout*>(widget->layout())->addSpacing(8);
    return widget;
}

// The tips' own state: the gallery's other windows observe the shared one.
TooltipState& galleryTips() {
    // Made on the first call and never deleted, so it outlives every page whose tips refer to it,
    // even at exit.
    static auto* state = new TooltipState();
    return *state;
}

// A popover-wide page with a status line and detail rows, each with its tip; the tip of
// `openStatus` (the status badge at the left edge) or of the last row (right edge) is open.
std::unique_ptr<QWidget> tipPage(bool openStatus) {
    auto widget = page(340, 16, 6);
    auto* status = new QHBoxLayout;
    auto* badge = new StatusBadge(QStringLiteral("Fair"), {ThemeColors::yellow(), std::nullopt},
                                  {10, FontWeight::semibold}, widget.get());
    infoTip(*badge,
            QStringLiteral("Your Mac's temperature status. \"Fair\" means it's warming up. "
                           "\"Serious\" means it may slow down to cool off. \"Critical\" means "
                           "it's too hot."),
            {&galleryTips()});
    status->addWidget(badge);
    status->addWidget(text(widget.get(), QStringLiteral("Charging"), {13}, 0.7));
    status->addStretch(1);
    // Leaves room above the status line for the badge's tip, which opens upwards.
    static_cast<QVBoxLayout*>(widget->layout())->addSpacing(36);
    static_cast<QVBoxLayout*>(widget->layout())->addLayout(status);
    // Matched with values by index, so both arrays and the loop's 3 must change together. The tip
    // texts go through fromUtf8 because one holds a dash outside Latin-1, whose bytes fromLatin1
    // would turn into stray characters.
    const std::pair<const char*, const char*> rows[] = {
        {"Health", "How much capacity your battery has compared to when it was new."},
        {"Cycles", "How many full charge-discharge cycles your battery has been through."},
        {"Power Source",
         "Where your Mac is getting its power \u2014 the wall outlet (AC) or the internal "
         "battery."},
    };
    const QString values[] = {QStringLiteral("96%"), QStringLiteral("212 cycles"),
                              QStringLiteral("AC Power")};
    QWidget* last = nullptr;
    for (int index = 0; index < 3; ++index) {
        auto* row = detailRows({{QString::fromLatin1(rows[index].first), values[index]}});
        row->setParent(widget.get());
        infoTip(*row, QString::fromUtf8(rows[index].second), {&galleryTips()});
        widget->layout()->addWidget(row);
        last = row;
    }
    new TooltipOverlay(*widget, galleryTips());
    // Opened where the page is laid out, as a click would.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    // The attribute must be set before show(): the page then counts as visible and gets its layout
    // without a window appearing. adjustSize and sendPostedEvents settle the size and deliver
    // pending layout requests, so the trigger is in its final place when the tip opens.
    widget->show();
    widget->adjustSize();
    QCoreApplication::sendPostedEvents();
    QWidget& trigger = openStatus ? static_cast<QWidget&>(*badge) : *last;
    // Both tip pages share one state, so a tip left from an earlier page is dismissed before this
    // one is toggled open.
    galleryTips().dismissAll();
    TipAttachment::of(trigger)->toggleTip();
    return widget;
}

// The selector in `width` points, choosing from a value of its own.
std::unique_ptr<QWidget> timeScalePage(int width, HistoryTimeScale initial) {
    auto widget = page(width, 12, 0);
    // Getter and setter share this value through a shared_ptr, which keeps it alive after the
    // function returns and lets a click change what the selector reads next.
    auto value = std::make_shared<HistoryTimeScale>(initial);
    auto* selector = new TimeScaleSelector(
        {[value] { return *value; }, [value](HistoryTimeScale scale) { *value = scale; }},
        widget.get());
    auto* row = new QHBoxLayout;
    // Equal stretches on both sides centre the selector. The margins of 12 leave it 316 of 340
    // points, enough for the pills, but only 156 of 180, where it becomes a menu.
    row->addStretch(1);
    row->addWidget(selector);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(widget->layout())->addLayout(row);
    return widget;
}

std::unique_ptr<QWidget> sessionsPage(bool empty) {
    auto widget = page(340, 0, 0);
    static_cast<QVBoxLayout*>(widget->layout())->setContentsMargins(0, 12, 0, 12);
    auto* view = new SessionsView(widget.get());
    // An empty list gives the view its state without sessions; the sample holds four records, of
    // which it shows three.
    view->setSessions(empty ? std::vector<SessionRecord>{} : recentSessions(), galleryDay(20));
    widget->layout()->addWidget(view);
    return widget;
}

std::unique_ptr<QWidget> footerPage() {
    auto widget = page(340, 16, 0);
    widget->layout()->addWidget(new FooterButtons({}, widget.get()));
    return widget;
}

}  // namespace

std::vector<GalleryEntry> buildingBlockEntries() {
    std::vector<GalleryEntry> entries;
    // Nothing is built here: each lambda creates a fresh page per call, so an entry can be opened
    // repeatedly without two pictures sharing a widget.
    entries.push_back({"scaled-fonts", "Text at four type sizes, in each design", 2,
                       [](GalleryWorkspace&) { return scaledFontsPage(); }});
    entries.push_back({"badges", "Status badges: fills, outlines, black or white labels", 2,
                       [](GalleryWorkspace&) { return badgesPage(); }});
    entries.push_back({"container-border-on", "Cards with the container-border setting on", 2,
                       [](GalleryWorkspace& workspace) { return borderPage(workspace, true); }});
    entries.push_back({"container-border-off", "The same cards with the setting off", 2,
                       [](GalleryWorkspace& workspace) { return borderPage(workspace, false); }});
    entries.push_back(noticeEntry("notice-wide", "Seven-day notice in the popover's width", 340,
                                  SevenDayHistoryNoticeModel::defaultMinHeight));
    entries.push_back(noticeEntry("notice-narrow", "Seven-day notice, 180 points wide, height 80",
                                  180, 80));
    entries.push_back(noticeEntry("notice-tiny",
                                  "Seven-day notice, 90 points wide: the text wraps, it grows",
                                  90, 40));
    entries.push_back({"sections", "Collapsible sections, folded and unfolded, zebra rows", 2,
                       [](GalleryWorkspace& workspace) { return sectionsPage(workspace); }});
    entries.push_back({"time-scale-pills", "The time-scale selector as pills, 24h chosen", 2,
                       [](GalleryWorkspace&) { return timeScalePage(340, HistoryTimeScale::today); }});
    entries.push_back({"time-scale-menu", "The selector where the pills do not fit: a menu", 2,
                       [](GalleryWorkspace&) { return timeScalePage(180, HistoryTimeScale::sevenDays); }});
    entries.push_back({"sessions", "Recent sessions: the first three of four", 2,
                       [](GalleryWorkspace&) { return sessionsPage(false); }});
    entries.push_back({"sessions-empty", "Recent sessions before there are any", 2,
                       [](GalleryWorkspace&) { return sessionsPage(true); }});
    entries.push_back({"footer", "The popover's footer buttons", 2,
                       [](GalleryWorkspace&) { return footerPage(); }});
    // One page with two triggers: the badge at the left edge shows the tip being kept inside the
    // page, the last row shows a long text wrapping.
    entries.push_back({"tip-left-edge", "An open tip kept inside the left edge above its badge", 2,
                       [](GalleryWorkspace&) { return tipPage(true); }});
    entries.push_back({"tip-wrapped", "A long tip wrapping in its box above a detail row", 2,
                       [](GalleryWorkspace&) { return tipPage(false); }});
    return entries;
}

}  // namespace pelmox::gallery
