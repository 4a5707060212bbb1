#include "Views/Dashboard/DashboardCardBodies.h"

#include <cassert>

#include <QLabel>

#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "Views/Dashboard/DashboardEnvironment.h"
#include "Views/Dashboard/DashboardSessionsBody.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

QWidget* makePlaceholderBody() {
    auto* label = new TokenLabel(DashboardCardStyle::secondaryText());
    label->setObjectName(QStringLiteral("DashboardCardPlaceholder"));
    label->setText(QString::fromUtf8(DashboardCardStyle::placeholderText.data(),
                                     static_cast<qsizetype>(DashboardCardStyle::placeholderText.size())));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAccessibleName(QStringLiteral("No value yet"));
    setScaledFont(*label, DashboardCardStyle::placeholderFont);
    return label;
}

}  // namespace

std::shared_ptr<const DashboardCardBodies> DashboardCardBodies::standard() {
    static const std::shared_ptr<const DashboardCardBodies> bodies = [] {
        auto made = std::make_shared<DashboardCardBodies>();
        made->add("recentSessions", [](const DashboardCardContext& context) -> QWidget* {
            return new DashboardSessionsBody(context.environment.viewModel);
        });
        return std::shared_ptr<const DashboardCardBodies>(std::move(made));
    }();
    return bodies;
}

void DashboardCardBodies::add(std::string_view id, DashboardCardBodyFactory make) {
    assert(findDashboardCard(id) != nullptr);
    factories_.insert_or_assign(std::string(id), std::move(make));
}

bool DashboardCardBodies::has(std::string_view id) const { return factories_.find(id) != factories_.end(); }

QWidget* DashboardCardBodies::make(const DashboardCardContext& context) const {
    const auto found = factories_.find(context.item.id());
    if (found == factories_.end()) return makePlaceholderBody();
    QWidget* body = found->second(context);
    return body ? body : makePlaceholderBody();
}

}  // namespace pelmox
