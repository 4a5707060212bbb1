#pragma once

#include <QObject>

#include "Models/Settings/SettingsEnums.h"
#include "Platform/Concurrency/Signal.h"

class QWidget;

namespace pelmox {

class TextScaleStore;

// What a window hands down to every view inside it: the type size its text follows and whether
// motion is reduced. (The colour scheme is the window's palette; see QtColor.h.) One per host
// window, made as a child of the host widget; views find the nearest one above them.
//
// A change of the type size or of the user's text-scale multiplier re-applies every scaled font
// under the host (FontScaling.h), which sends each widget its FontChange.
class HostEnvironment final : public QObject {
    Q_OBJECT

  public:
    explicit HostEnvironment(QWidget& host, DynamicTypeSize typeSize = DynamicTypeSize::large);
    HostEnvironment(QWidget& host, DynamicTypeSize typeSize, TextScaleStore& textScale);
    ~HostEnvironment() override;

    // The environment of `widget`'s window: the nearest on `widget` or above it, or none.
    static HostEnvironment* of(const QWidget& widget);

    QWidget& host() const { return host_; }

    DynamicTypeSize dynamicTypeSize() const { return typeSize_; }
    void setDynamicTypeSize(DynamicTypeSize typeSize);

    // The system's reduce-motion preference as this window sees it: the system's
    // (ReduceMotion.h) when the environment is made, then whatever is set.
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);

    // The user's text-scale multiplier.
    double userMultiplier() const;
    // The factor for texts a view sizes itself on a canvas: the text scale the window's type size
    // stands for, applied directly, times the user's multiplier.
    double canvasTextMultiplier() const;

    // After every change of any value above.
    Signal<> changed;

  private:
    void refresh();

    QWidget& host_;
    TextScaleStore& textScale_;
    DynamicTypeSize typeSize_;
    bool reduceMotion_ = false;
    Subscription multiplierObserver_;  // last: ends before the rest goes
};

// The values of `widget`'s environment, or the defaults (standard type size, the system's
// reduce-motion preference, the shared text-scale multiplier) outside any host.
DynamicTypeSize dynamicTypeSizeOf(const QWidget& widget);
bool reduceMotionOf(const QWidget& widget);
// The canvas text factor of `widget`'s environment (HostEnvironment::canvasTextMultiplier), or
// the shared text-scale multiplier outside any host.
double canvasTextMultiplierOf(const QWidget& widget);
double userMultiplierOf(const QWidget& widget);

}  // namespace pelmox
