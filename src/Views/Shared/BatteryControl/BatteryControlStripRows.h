#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QVariantAnimation>
#include <QWidget>

#include "ViewModels/BatteryControl/BatteryControlStripActions.h"
#include "Views/Shared/TintedPlate.h"

namespace pelmox {

class PelmoxPillButton;
class TokenLabel;

// The dot of the discharge status row: orange, breathing between dim and bright once a second
// each way while it is shown, steady and bright with reduced motion.
class DischargeStatusDot final : public QWidget {
public:
    explicit DischargeStatusDot(QWidget* parent = nullptr);

    // 0 dim ... 1 bright.
    double pulse() const { return pulse_; }
    bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation animation_;
    double pulse_ = 0;
};

// While the helper reports a forced discharge: "Discharging — 85% → 80%" and the power the
// battery gives, on the orange notice plate.
class DischargeStatusRow final : public TintedPlate {
public:
    explicit DischargeStatusRow(QWidget* parent = nullptr);

    void set(std::int64_t limit, std::optional<int> capacity, std::optional<double> drawW);
    TokenLabel* headline() const { return headline_; }
    TokenLabel* detail() const { return detail_; }
    DischargeStatusDot* dot() const { return dot_; }

private:
    DischargeStatusDot* dot_ = nullptr;
    TokenLabel* headline_ = nullptr;
    TokenLabel* separator_ = nullptr;
    TokenLabel* detail_ = nullptr;
};

// "ETA 1h 5m · 12W average" while a discharge or a top-off runs.
class BatteryControlEstimateRow final : public QWidget {
public:
    explicit BatteryControlEstimateRow(QWidget* parent = nullptr);

    void set(const BatteryControlStripEstimate& estimate);
    TokenLabel* estimate() const { return estimate_; }
    TokenLabel* power() const { return power_; }

private:
    TokenLabel* estimate_ = nullptr;
    TokenLabel* power_ = nullptr;
};

// The strip's two action pills. Compact: side by side at equal widths. Regular: 200 points each,
// centred with 14 between them, or stacked at full width when the strip is narrower than that.
class BatteryControlActionRow final : public QWidget {
public:
    static constexpr int regularPillWidth = 200;
    static constexpr int regularSpacing = 14;
    static constexpr int stackedSpacing = 8;

    explicit BatteryControlActionRow(int topPadding, QWidget* parent = nullptr);

    PelmoxPillButton* forceDischarge() const { return forceDischarge_; }
    PelmoxPillButton* topUp() const { return topUp_; }
    bool isCompact() const { return compact_; }
    // The pills are made anew in the other size.
    void setCompact(bool compact);
    bool isStacked() const { return stacked(width()); }

    // Draws both pills as the strip's rules say.
    void set(const BatteryControlStripPill& forceDischarge, const BatteryControlStripPill& topUp);

    std::function<void()> onForceDischarge;
    std::function<void()> onTopUp;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void makePills();
    bool stacked(int width) const;
    int pillHeight() const;
    void place();

    bool compact_ = false;
    int topPadding_;
    PelmoxPillButton* forceDischarge_ = nullptr;
    PelmoxPillButton* topUp_ = nullptr;
};

}  // namespace pelmox
