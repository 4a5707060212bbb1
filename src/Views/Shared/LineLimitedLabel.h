#pragma once

#include <QWidget>

#include "Platform/Values/Color.h"

namespace pelmox {

// Plain text wrapped at word boundaries onto at most `maximumLines` lines, the last one ending
// in "…" when the text needs more; aligned as set. Its height follows its width. The colour is
// a token resolved at each paint. Never rich text.
class LineLimitedLabel final : public QWidget {
  public:
    LineLimitedLabel(Color color, int maximumLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(Color color);
    const Color& color() const { return color_; }
    void setAlignment(Qt::Alignment alignment);

    // The lines as drawn at `width`.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString text_;
    Color color_;
    int maximumLines_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

}  // namespace pelmox
