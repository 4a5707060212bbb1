#pragma once

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "Platform/Values/Color.h"

namespace pelmox {

class ContainerBorderStore;

// The optional outline of a card or panel: a rounded rectangle stroked inside the content's
// edge, shown while the user's container-border setting is on. It lies over the content, takes
// no clicks and adds no space, so the content's layout is the same with or without it.
class ContainerBorder final : public QWidget {
  public:
    // Puts a border over `content` (as its child, kept on top and at its size).
    static ContainerBorder* attach(QWidget& content, double cornerRadius, Color color,
                                   double lineWidth, ContainerBorderStore& store);
    static ContainerBorder* attach(QWidget& content, double cornerRadius, Color color,
                                   double lineWidth);
    ~ContainerBorder() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    ContainerBorder(QWidget& content, double cornerRadius, Color color, double lineWidth,
                    ContainerBorderStore& store);

    QWidget& content_;
    double cornerRadius_;
    Color color_;
    double lineWidth_;
    Subscription enabledObserver_;  // last: ends before the rest goes
};

}  // namespace pelmox
