#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace pelmox {

class DiagnosticsReportController;
class ProgressSpinner;
class SettingsPlainButton;
class SymbolView;
class TokenLabel;

// The diagnostics row of the Advanced section: the recent counts, the description editor and
// Copy, Save… and Email Support… with their status text.
class DiagnosticsSettingsView final : public QWidget {
  public:
    explicit DiagnosticsSettingsView(DiagnosticsReportController& model, QWidget* parent = nullptr);
    void refresh();

  private:
    QWidget* makeDescription();
    QWidget* makeActions();

    DiagnosticsReportController& model_;
    TokenLabel* stats_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    SettingsPlainButton* copy_ = nullptr;
    SettingsPlainButton* save_ = nullptr;
    SettingsPlainButton* email_ = nullptr;
    SymbolView* emailSymbol_ = nullptr;
    ProgressSpinner* emailSpinner_ = nullptr;
    TokenLabel* status_ = nullptr;
};

}  // namespace pelmox
