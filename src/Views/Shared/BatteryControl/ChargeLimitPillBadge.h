#pragma once

#include <QWidget>

#include "ViewModels/BatteryControl/ChargeLimitStatusPill.h"

namespace pelmox {

class ProgressSpinner;
class TokenLabel;

// The charge gate in a word or two on a capsule tinted with the word's colour, or a small
// spinner with a handshake word ("Applying…") in blue: the status pill of the popover's
// charge-limit section and of the dashboard's charge-limit card.
class ChargeLimitPillBadge : public QWidget {
public:
    explicit ChargeLimitPillBadge(QWidget* parent = nullptr);

    void setPill(const ChargeLimitPill& pill);
    const ChargeLimitPill& pill() const { return pill_; }
    QString text() const;
    bool showsSpinner() const;
    ProgressSpinner& spinner() const { return *spinner_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ChargeLimitPill pill_;
    ProgressSpinner* spinner_ = nullptr;
    TokenLabel* label_ = nullptr;
};

}  // namespace pelmox
