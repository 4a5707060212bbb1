#include "Views/Shared/ThemedComboBox.h"

#include <QAbstractItemView>

namespace pelmox {

void ThemedComboBox::showPopup() {
    // Every time: the panel may have turned light or dark since the last opening.
    QWidget* list = view()->window();
    list->setPalette(palette());
    view()->setPalette(palette());
    QComboBox::showPopup();
}

}  // namespace pelmox
