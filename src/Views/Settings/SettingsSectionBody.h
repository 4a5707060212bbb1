#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace pelmox {

class SettingsPanelController;

// The content of one entry of the settings panel: the rows inside a section's card, or an entry
// that stands without a card. refresh() makes every control show the present state (the
// settings record, developer mode, the panel's own state) without counting as a person's change;
// the panel calls it whenever the controller reports a change.
class SettingsSectionBody : public QWidget {
  public:
    SettingsSectionBody(SettingsPanelController& controller, QWidget* parent = nullptr)
        : QWidget(parent), controller_(controller) {
        rows_ = new QVBoxLayout(this);
        rows_->setContentsMargins(0, 0, 0, 0);
        rows_->setSpacing(9);
    }

    virtual void refresh() {}

  protected:
    SettingsPanelController& controller() const { return controller_; }
    QVBoxLayout& rows() const { return *rows_; }

  private:
    SettingsPanelController& controller_;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace pelmox
