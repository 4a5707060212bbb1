#pragma once

#include <string>

#include "Models/Settings/TopOffRule.h"

namespace pelmox {

// The settings rule editor's add button of one kind.
struct RuleEditorAddButton {
    const char* label;
    const char* symbol;
    const char* help;       // below the cap
    const char* capHelp;    // at the cap
    const char* accessibleName;

    static RuleEditorAddButton of(TopOffRule::Kind kind);
};

// What tells the two rule popovers of the advanced battery-control card apart.
struct RulePopoverStyle {
    TopOffRule::Kind kind;
    const char* headerSymbol;
    const char* title;
    int listWidth;
    int sheetWidth;
    int sheetHeight;
    const char* emptyTitle;
    const char* emptyText;
    const char* addHelp;
    std::string capHelp;
    const char* rowSymbol;

    static RulePopoverStyle of(TopOffRule::Kind kind);
};

// The rule symbol of a settings editor row.
const char* ruleRowSymbol(TopOffRule::Kind kind);

inline constexpr const char* noRulesHint =
    "No rules — Pelmox will only top up when you press the button on the dashboard card.";

}  // namespace pelmox
