#pragma once

#include <string>

#include "Views/Shared/TintedPlate.h"

namespace pelmox {

class TokenLabel;

// The one form of the strip's notice rows under its action row: a symbol and a sentence that
// wraps, on a plate of one tint with a 1-point outline. The sentence is plain text.
class BatteryControlNoticeRow final : public TintedPlate {
public:
    struct Tints {
        std::string symbol;
        Color symbolColor;
        double textOpacity = 0.85;  // of the primary colour
        TintedPlate::Style plate;
    };

    // "xmark.octagon.fill" on red: the error of a failed command.
    static Tints errorTints();
    // "laptopcomputer.slash" in the secondary colour: the clamshell notice.
    static Tints clamshellTints();
    // "exclamationmark.triangle.fill" on beige: the helper stopped a discharge by itself.
    static Tints abortTints();
    // "exclamationmark.triangle.fill" on orange: a write the charge controller did not take.
    static Tints warningTints();
    // "thermometer.high" on red: charging paused while the battery is hot.
    static Tints heatPauseTints();
    // "info.circle" in the secondary colour: why the controls cannot act now.
    static Tints blockedTints();
    // The discharge status row's plate: orange.
    static TintedPlate::Style dischargePlate();

    BatteryControlNoticeRow(const Tints& tints, QWidget* parent = nullptr);

    void setText(const std::string& text);
    TokenLabel* label() const { return label_; }

private:
    TokenLabel* label_ = nullptr;
};

}  // namespace pelmox
