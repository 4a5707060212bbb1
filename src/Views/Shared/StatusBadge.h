#pragma once

#include <optional>

#include <QWidget>

#include "ViewModels/Drawing/ScaledFont.h"
#include "ViewModels/Shared/BadgeStyle.h"

namespace pelmox {

// A short label drawn as a status badge: padded, on a rounded fill, with an optional hairline
// inside its edge. The text is plain (never rich text) and black or white by the fill's
// lightness unless a foreground is given. Its accessible name is its text.
class StatusBadge final : public QWidget {
  public:
    StatusBadge(const QString& text, StatusBadgeStyle style, const FontSpec& font,
                QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    const StatusBadgeStyle& badgeStyle() const { return style_; }
    void setBadgeStyle(StatusBadgeStyle style);

    // The label's colour; badgeForeground(fill) when none is set.
    Color foreground() const;
    void setForeground(std::optional<Color> foreground);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString text_;
    StatusBadgeStyle style_;
    std::optional<Color> foreground_;
};

}  // namespace pelmox
