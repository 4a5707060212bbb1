#pragma once

#include <QComboBox>

namespace pelmox {

// A combo box whose list opens in the combo's own palette. Qt opens the list in a window of its
// own, and a window does not inherit its parent's palette: on a dark panel of a light desktop it
// would open white.
class ThemedComboBox final : public QComboBox {
  public:
    using QComboBox::QComboBox;

    void showPopup() override;
};

}  // namespace pelmox
