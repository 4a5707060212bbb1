#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {

void CanvasPath::addRect(CanvasRect rect) {
    moveTo({rect.x, rect.y});
    lineTo({rect.x + rect.width, rect.y});
    lineTo({rect.x + rect.width, rect.y + rect.height});
    lineTo({rect.x, rect.y + rect.height});
    close();
}

}  // namespace pelmox
