#pragma once

#include <optional>
#include <string>

#include <QFont>
#include <QWidget>

#include "Platform/Values/Color.h"
#include "ViewModels/Dashboard/MetricCardContent.h"
#include "ViewModels/Dashboard/MetricStyle.h"

class QHBoxLayout;

namespace pelmox {

class MetricChip;
class MetricNumber;
class TokenLabel;

// True when the optional "JetBrainsMono-Medium" face is installed; asked once per process.
bool jetBrainsMonoAvailable();

// The number's Qt font: the custom face or the system design it falls back to.
QFont metricNumberQFont(const MetricNumberFont& font);

// The big number of a card, an optional subtitle at the trailing end of its line and an
// optional status chip below. The number applies the text-scale multiplier itself (not the type
// size) and shrinks to 0.6 of its size before it is cut with "…". Main thread only.
class MetricHeadline final : public QWidget {
  public:
    using Content = MetricHeadlineContent;

    explicit MetricHeadline(Content content, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    void setContent(Content content);

    // The number's font at its full size and the size it is drawn at now.
    QFont numberFont() const;
    double shownNumberPointSize() const;
    // The number as drawn now ("…" where it is cut).
    QString shownNumber() const;
    TokenLabel* subtitle() const { return subtitle_; }
    MetricChip* chip() const { return chip_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void build();
    void alignSubtitleBaseline();

    Content content_;
    QHBoxLayout* line_ = nullptr;
    MetricNumber* number_ = nullptr;
    TokenLabel* subtitle_ = nullptr;
    MetricChip* chip_ = nullptr;
};

// A headline's status chip: a glowing dot and the upper-cased text on a tinted badge.
class MetricChip final : public QWidget {
  public:
    MetricChip(const std::string& text, Color color, MetricHeadlineSize size, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    const Color& color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString text_;
    Color color_;
};

}  // namespace pelmox
