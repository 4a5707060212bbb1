#pragma once

#include <QWidget>

#include "Models/Settings/SettingsEnums.h"
#include "ViewModels/Hero/HeroHeaderContent.h"

class QBoxLayout;
class QLabel;

namespace pelmox {

class Eyebrow;
class MetricHeadline;
class RadialGaugeView;
class TokenLabel;

// The today's-carbon badge of the hero header: a leaf and the grams on a green capsule.
class CarbonBadge final : public QWidget {
  public:
    explicit CarbonBadge(QWidget* parent = nullptr);
    void setText(const std::string& text);
    QString text() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TokenLabel* label_ = nullptr;
};

// The header at the left of the dashboard hero: the "POWER" card (source and battery chip) and
// the "NOW" card (the Mac, its chip and today's carbon) side by side, the watt gauge below.
// Keeps no state: every publish hands it a new content. Main thread only.
class HeroHeaderView final : public QWidget {
  public:
    explicit HeroHeaderView(QWidget* parent = nullptr);

    void setContent(const HeroHeaderContent& content, ColorBlindMode colorBlindMode);
    // The two cards side by side when both fit in `width` at their full width, else the "NOW"
    // card below the "POWER" card, so that the Mac's name is never cut.
    void fitCards(int width);
    // The width the two cards need side by side.
    int cardsWidth() const;
    bool cardsStacked() const;
    const HeroHeaderContent& content() const { return content_; }

    MetricHeadline& headline() const { return *headline_; }
    QLabel& modelLine() const;
    QLabel& chipLine() const;
    CarbonBadge& carbonBadge() const { return *carbon_; }
    RadialGaugeView& gauge() const { return *gauge_; }

  private:
    HeroHeaderContent content_;
    QBoxLayout* cards_ = nullptr;
    QWidget* powerColumn_ = nullptr;
    QWidget* nowColumn_ = nullptr;
    MetricHeadline* headline_ = nullptr;
    TokenLabel* model_ = nullptr;
    TokenLabel* chip_ = nullptr;
    CarbonBadge* carbon_ = nullptr;
    RadialGaugeView* gauge_ = nullptr;
};

}  // namespace pelmox
