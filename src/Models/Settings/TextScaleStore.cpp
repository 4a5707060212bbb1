/*
 * Seeds the font multiplier and the type size from the same medium scale, so both start in
 * agreement.
 */
#include "Models/Settings/TextScaleStore.h"

namespace pelmox {

TextScaleStore::TextScaleStore()
    : multiplier(pelmox::multiplier(TextScale::m)),
      dynamicTypeSize(pelmox::dynamicTypeSize(TextScale::m)) {}

TextScaleStore& TextScaleStore::shared() {
    static TextScaleStore* const instance = new TextScaleStore();
    return *instance;
}

}  // namespace pelmox
