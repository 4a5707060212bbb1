#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "Views/Shared/CollapsibleSectionPresenter.h"
#include "Views/Shared/PaintedBackdrop.h"

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace pelmox {

class LiveSettings;
class SymbolView;
class TokenLabel;

// The header row of a collapsible section: one button-like row (chevron, title, accessory) that
// toggles the section on a click anywhere on it, on Space and on Return. Accessible as a button
// named by the title, valued "Collapsed" or "Expanded", with press and toggle actions.
class SectionHeader final : public QWidget {
    Q_OBJECT

  public:
    SectionHeader(const CollapsibleSectionPresenter& presenter, QWidget* accessory,
                  std::function<void()> toggle, QWidget* parent = nullptr);

    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    QString hint() const;
    void toggle() { toggle_(); }

    SymbolView& chevron() const { return *chevron_; }
    TokenLabel& title() const { return *title_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> toggle_;
    SymbolView* chevron_ = nullptr;
    TokenLabel* title_ = nullptr;
    bool collapsed_ = true;
    bool pressed_ = false;
};

// A section of the popover: the header over the section's content, which exists only while the
// section is expanded (the builder is called on each unfolding and the content destroyed on
// folding). Whether it is folded is read from and written to the settings, so every section
// with the same identifier follows; its own clicks animate with the spring unless motion is
// reduced, changes made elsewhere show at once.
//
// The widget's rectangle includes the bleed on both sides: place it `horizontalBleed` wider
// than the section's frame. Zebra rows are shaded across it, and a hairline runs along its top.
// Its shade and hairline lie under its content (PaintsOwnBackground).
class CollapsibleSection final : public QWidget, public PaintsOwnBackground {
  public:
    using ContentBuilder = std::function<QWidget*()>;

    // `accessory` (optional) is shown right after the title; the section takes ownership of it
    // and of each built content.
    CollapsibleSection(CollapsibleSectionPresenter presenter, LiveSettings& settings,
                       ContentBuilder content, QWidget* accessory = nullptr,
                       QWidget* parent = nullptr);
    ~CollapsibleSection() override;

    const CollapsibleSectionPresenter& presenter() const { return presenter_; }
    bool isCollapsed() const;
    // Shades the row or not (the section's place among those shown changed).
    void setZebra(bool zebra);
    SectionHeader& header() const { return *header_; }
    // The content while expanded (also while a fold is animating); null while collapsed.
    QWidget* content() const { return content_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void toggle();
    void present(bool collapsed, bool animated);
    void buildContent();
    void dropContent();
    void stopAnimation();
    void step(double openness);
    int bodyHeight() const;

    CollapsibleSectionPresenter presenter_;
    LiveSettings& settings_;
    ContentBuilder build_;
    SectionHeader* header_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QVariantAnimation> animation_;
    QGraphicsOpacityEffect* fade_ = nullptr;
    bool shownCollapsed_ = true;
    bool animateNextChange_ = false;
    Subscription settingsObserver_;  // last: ends before the rest goes
};

}  // namespace pelmox
