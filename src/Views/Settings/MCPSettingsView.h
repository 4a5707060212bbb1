#pragma once

#include <string>

#include "Views/Settings/SettingsSectionBody.h"

namespace pelmox {

class ColorDot;
class MCPSettingsController;
class SwitchToggle;
class SymbolView;
class TokenLabel;

// The MCP Server card: the description, the server switch, the status line, "Connect an
// Assistant…" and, while the switch is on, the HTTP endpoint and the stdio bridge to copy.
class MCPSettingsView final : public SettingsSectionBody {
  public:
    explicit MCPSettingsView(SettingsPanelController& controller, QWidget* parent = nullptr);
    void refresh() override;

  private:
    struct SnippetRow {
        std::string label;
        QWidget* row = nullptr;
        TokenLabel* value = nullptr;
        SymbolView* mark = nullptr;
    };

    MCPSettingsController& mcp() const;
    QWidget* makeStatusRow();
    QWidget* makeWizardButton();
    void makeSnippetRow(SnippetRow& row);

    SwitchToggle* toggle_ = nullptr;
    ColorDot* dot_ = nullptr;
    TokenLabel* status_ = nullptr;
    QWidget* divider_ = nullptr;
    SnippetRow http_{"HTTP"};
    SnippetRow stdio_{"stdio"};
};

}  // namespace pelmox
