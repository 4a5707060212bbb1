/*
 * Lists gallery entries for the top-off rule views: the editor, the two rule sheets and the
 * popovers for each kind of rule. An entry carries a factory that creates its widget on request
 * from sample data. The editor is placed in a padded page of fixed width, while sheets and
 * popovers take their own size. The sheets are posed by writing into their fields after
 * construction. Clock, queue and rule list, where a view needs them, are made anew for each
 * widget, so entries do not share them.
 */
#include "TopOffRulesGallery.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Views/Shared/TopOffRules/CalendarRuleSheet.h"
#include "Views/Shared/TopOffRules/GeofenceRuleSheet.h"
#include "Views/Shared/TopOffRules/SmartTopOffRuleEditor.h"
#include "Views/Shared/TopOffRules/TopOffRulesPopover.h"

namespace pelmox::gallery {
namespace {

// A new random ID per call keeps rules distinct even when title and lead are the same.
TopOffRule calendarRule(const char* title, std::int64_t lead) {
    return TopOffRule::Calendar{UUID::random(), title, lead};
}

TopOffRule placeRule(const char* label, double latitude, double longitude, double radius) {
    return TopOffRule::Geofence{UUID::random(), latitude, longitude, radius, label};
}

// Three calendar rules with one place among them, so a view of a single kind has to pick its own
// out of a mixed list.
std::vector<TopOffRule> fullList() {
    return {calendarRule("Flight", 90), placeRule("Office", 48.85837, 2.294481, 150.7),
            calendarRule("Customer demo with the whole regional sales team and partners", 30),
            calendarRule("Trip", 45)};
}

// Called inside the factories, so each widget gets its own clock and queue. The first member is
// null.
RuleSheetEnvironment environment() {
    return {nullptr, std::make_shared<VirtualClock>(), std::make_shared<PumpedMainQueue>()};
}

// A view on the window background at its own size.
std::unique_ptr<QWidget> framed(QWidget* view, int width) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(16, 12, 16, 12);
    view->setParent(page.get());
    layout->addWidget(view);
    // The width is fixed before adjustSize so that the height fits text wrapped at that width: a
    // page of 420 less two margins of 16 leaves the view 388.
    page->setFixedWidth(width);
    page->adjustSize();
    return page;
}

// The rules are captured by value because the factory runs after this call has returned; each
// build makes its list from that copy.
GalleryEntry editorEntry(std::string name, std::string description, std::vector<TopOffRule> rules) {
    return {std::move(name), std::move(description), 2, [rules](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
                return framed(new SmartTopOffRuleEditor(TopOffRuleList::held(rules), environment()), 420);
            }};
}

// The whole list is passed whatever the kind, so rules of the other kind can be present and must
// not show up in the popover.
GalleryEntry popoverEntry(std::string name, std::string description, TopOffRule::Kind kind,
                          std::vector<TopOffRule> rules) {
    return {std::move(name), std::move(description), 2, [kind, rules](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
                auto popover = std::make_unique<TopOffRulesPopover>(kind, TopOffRuleList::held(rules), [] {},
                                                                    environment());
                popover->adjustSize();
                return popover;
            }};
}

}  // namespace

std::vector<GalleryEntry> topOffRuleEntries() {
    std::vector<GalleryEntry> entries{
        editorEntry("top-off-rule-editor", "Smart top-off rule editor with 3 calendar rules and 1 place rule: both "
                                           "add buttons at their caps, a long title wrapped to two lines",
                    fullList()),
        editorEntry("top-off-rule-editor-empty", "Smart top-off rule editor without rules: the hint, both buttons on",
                    {}),
        {"calendar-rule-sheet", "Calendar rule sheet with a title of spaces only: the message, Add off", 2,
         [](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
             auto sheet = std::make_unique<CalendarRuleSheet>([](TopOffRule) {}, [] {});
             // Three spaces are a non-empty string, so this poses the case that a plain emptiness
             // check would miss.
             sheet->titleField().setText(QStringLiteral("   "));
             sheet->adjustSize();
             return sheet;
         }},
        {"geofence-rule-sheet-invalid-latitude",
         "Geofence rule sheet: label Office, latitude 91.5 (out of range), longitude 2.2945, Add off; Settings "
         "could not be opened",
         2,
         [](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
             auto sheet = std::make_unique<GeofenceRuleSheet>([](TopOffRule) {}, [] {}, environment());
             sheet->labelField().setText(QStringLiteral("Office"));
             // Latitude ends at 90, so 91.5 alone is out of range; the longitude is a valid one.
             sheet->latitudeField().setText(QStringLiteral("91.5"));
             sheet->longitudeField().setText(QStringLiteral("2.2945"));
             // Called before adjustSize so that a message it brings up counts towards the sheet's
             // size.
             sheet->openLocationSettings();
             sheet->adjustSize();
             return sheet;
         }},
        popoverEntry("calendar-rules-popover", "Calendar rules popover: three rules, 3 of 3, Add Rule off",
                     TopOffRule::Kind::calendar, fullList()),
        popoverEntry("calendar-rules-popover-empty", "Calendar rules popover without calendar rules (a place rule is "
                                                     "stored): the empty state, 0 of 3",
                     TopOffRule::Kind::calendar, {placeRule("Home", -33.86781, 151.20736, 100)}),
        popoverEntry("geofence-rules-popover", "Geofence rules popover: one place with its place line, 1 of 1",
                     TopOffRule::Kind::geofence, fullList()),
    };
    return entries;
}

}  // namespace pelmox::gallery
