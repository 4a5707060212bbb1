#pragma once

#include <QAbstractButton>

namespace pelmox {

// A small push button of the popover: `prominent` fills the plate with the accent colour and
// writes the title in white, `bordered` sets the title in the primary colour on a faint plate,
// `borderless` writes the title in the accent colour without a plate.
// Sized to its title. A disabled button is drawn at half opacity.
class ActionButton final : public QAbstractButton {
  public:
    enum class Style { prominent, bordered, borderless };

    ActionButton(const QString& title, Style style, QWidget* parent = nullptr);

    Style buttonStyle() const { return style_; }

    // The set-up windows' footer buttons: a larger title and plate, at least `minimumWidth`
    // points wide.
    void setLargeControl(int minimumWidth = 0);
    bool isLargeControl() const { return large_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    static constexpr int horizontalPadding = 9;
    static constexpr int verticalPadding = 3;
    static constexpr double cornerRadius = 5;

    Style style_;
    bool large_ = false;
    int minimumWidth_ = 0;
};

}  // namespace pelmox
