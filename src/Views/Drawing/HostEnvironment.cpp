/*
 * Keeps the type size and reduce-motion choice for one host widget's tree and announces changes.
 * Whatever alters text size goes through refresh(), which rescales the fonts before emitting
 * changed, so listeners measure with the new fonts; a reduce-motion change only emits. The free
 * functions at the end walk up to the nearest environment on each call and use defaults when there
 * is none.
 */
#include "Views/Drawing/HostEnvironment.h"

#include <QWidget>

#include "Models/Settings/TextScaleStore.h"
#include "Platform/Desktop/ReduceMotion.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/GuiThread.h"

namespace pelmox {

HostEnvironment::HostEnvironment(QWidget& host, DynamicTypeSize typeSize)
    : HostEnvironment(host, typeSize, TextScaleStore::shared()) {}

HostEnvironment::HostEnvironment(QWidget& host, DynamicTypeSize typeSize,
                                 TextScaleStore& textScale)
    : QObject(&host),
      host_(host),
      textScale_(textScale),
      typeSize_(typeSize),
      reduceMotion_(systemReduceMotion()) {
    setObjectName(QStringLiteral("HostEnvironment"));
    multiplierObserver_ =
        observeOnGuiThread(textScale_.multiplier, this, [this](double) { refresh(); });
    // Fonts are applied without emitting changed, since nothing can have subscribed during
    // construction.
    refreshScaledFonts(host_);
}

// Ends the subscription while the members still exist, so no later multiplier reaches refresh()
// during teardown.
HostEnvironment::~HostEnvironment() { multiplierObserver_.reset(); }

HostEnvironment* HostEnvironment::of(const QWidget& widget) {
    for (const QWidget* current = &widget; current; current = current->parentWidget()) {
        // Direct children only: a recursive search from an ancestor could return the environment
        // of a host nested in another branch.
        if (auto* environment =
                current->findChild<HostEnvironment*>(QString(), Qt::FindDirectChildrenOnly)) {
            return environment;
        }
    }
    return nullptr;
}

void HostEnvironment::setDynamicTypeSize(DynamicTypeSize typeSize) {
    if (typeSize == typeSize_) return;
    typeSize_ = typeSize;
    refresh();
}

void HostEnvironment::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    changed.emit();
}

double HostEnvironment::userMultiplier() const { return textScale_.multiplier.get(); }

double HostEnvironment::canvasTextMultiplier() const {
    // A window's type size comes from one of the settings' text scales; the standard size is M.
    TextScale scale = TextScale::m;
    // Looks the scale up backwards from its type size; with no match m stays, and with several the
    // last in the table wins.
    for (const auto& [candidate, name] : RawValues<TextScale>::table) {
        if (pelmox::dynamicTypeSize(candidate) == typeSize_) scale = candidate;
    }
    // The factors compound: a scale of 1.2 with a user multiplier of 1.5 gives 1.8.
    return multiplier(scale) * userMultiplier();
}

void HostEnvironment::refresh() {
    refreshScaledFonts(host_);
    changed.emit();
}

DynamicTypeSize dynamicTypeSizeOf(const QWidget& widget) {
    const auto* environment = HostEnvironment::of(widget);
    return environment ? environment->dynamicTypeSize() : DynamicTypeSize::large;
}

bool reduceMotionOf(const QWidget& widget) {
    const auto* environment = HostEnvironment::of(widget);
    return environment ? environment->reduceMotion() : systemReduceMotion();
}

double userMultiplierOf(const QWidget& widget) {
    const auto* environment = HostEnvironment::of(widget);
    return environment ? environment->userMultiplier() : TextScaleStore::shared().multiplier.get();
}

double canvasTextMultiplierOf(const QWidget& widget) {
    const auto* environment = HostEnvironment::of(widget);
    return environment ? environment->canvasTextMultiplier() : TextScaleStore::shared().multiplier.get();
}

}  // namespace pelmox
