#pragma once

#include <string>

#include <QString>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/ScaledFont.h"

class QHBoxLayout;
class QWidget;

namespace pelmox {

class SymbolView;
class TintedPlate;
class TokenLabel;

// The pieces the set-up steps are built of. Texts are plain and follow the text scale.
namespace StepFonts {
inline constexpr FontSpec caption{10};
inline constexpr FontSpec callout{12};
inline constexpr FontSpec title3{15};
}  // namespace StepFonts

// A plain-text label, wrapping unless `wraps` is false.
TokenLabel* stepText(const QString& text, const FontSpec& font, const Color& color, double opacity = 1,
                     bool wraps = true, QWidget* parent = nullptr);

// A symbol centred in a column `columnWidth` points wide, its top `topPadding` points down.
QWidget* symbolColumn(const std::string& symbol, const FontSpec& font, const Color& color, int columnWidth,
                      int topPadding = 0, QWidget* parent = nullptr);

// A rounded plate in the system's control background colour with `padding` inside.
TintedPlate* controlCard(double cornerRadius, int padding, QWidget* parent = nullptr);

// "[symbol] title / text": the tip, bullet and feature rows of the steps: the symbol at 15 pt in
// the accent colour in a 24-point column, 12 points before the texts.
QWidget* symbolTextRow(const std::string& symbol, const QString& title, const QString& text, QWidget* parent = nullptr);

}  // namespace pelmox
