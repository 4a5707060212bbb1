#include "Views/Shared/ThemedComboBox.h"

#include <QAbstractItemView>

namespace pelmox {
namespace {

// Every role set explicitly: the list's item painter resolves roles left unset against the
// desktop's menu colours.
QPalette everyRoleOf(const QPalette& source) {
    QPalette own;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = static_cast<QPalette::ColorRole>(role);
            own.setBrush(group, colorRole, source.brush(group, colorRole));
        }
    }
    return own;
}

}  // namespace

void ThemedComboBox::showPopup() {
    QComboBox::showPopup();
    // Every time, after Qt dressed the list as it opens: the panel may have turned light or dark
    // since the last opening.
    const QPalette own = everyRoleOf(palette());
    view()->window()->setPalette(own);
    view()->setPalette(own);
}

}  // namespace pelmox
