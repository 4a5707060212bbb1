#pragma once

#include "ViewModels/BatteryControl/ChargeLimitCopy.h"
#include "Views/Shared/TintedPlate.h"

namespace pelmox {

class SymbolView;
class TokenLabel;

// An orange notice while the installed helper is older than the application or being replaced:
// a symbol and the sentence of the repair's phase, wrapping onto further lines when narrow. No
// action of its own. Accessible as one element named by its sentence.
class HelperOutdatedRow final : public TintedPlate {
  public:
    explicit HelperOutdatedRow(StaleHelperPhase phase, QWidget* parent = nullptr);

    StaleHelperPhase phase() const { return phase_; }
    void setPhase(StaleHelperPhase phase);

    static QString message(StaleHelperPhase phase);
    // The warning triangle once the repair failed, else the circling arrows.
    static const char* symbolName(StaleHelperPhase phase);

  private:
    void build();

    StaleHelperPhase phase_;
    SymbolView* symbol_ = nullptr;
    TokenLabel* text_ = nullptr;
};

}  // namespace pelmox
