/*
 * Keeps the table from card ids to the factories that build the cards' body widgets. standard()
 * fills one shared table on its first call; make() looks up the card's id, runs the factory with
 * the context and puts a placeholder where no body comes back. The factories take the view model
 * and the services from that context, and several bodies keep references into it, so the
 * environment and the content must outlive them. The factories pass no parent, which leaves
 * placing the widget to the caller.
 */
#include "Views/Dashboard/DashboardCardBodies.h"

#include <cassert>

#include <QLabel>

#include "Models/Settings/LiveSettings.h"
#include "Platform/System/SystemUptime.h"
#include "ViewModels/Dashboard/AdapterCardValues.h"
#include "ViewModels/Dashboard/BatteryCardValues.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Shared/BatteryControl/AdvancedBatteryControlCardView.h"
#include "Views/Shared/BatteryControl/ChargeLimitCardView.h"
#include "Views/Shared/BatteryControl/ChargeLimitShortcutSheet.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "Views/Dashboard/DashboardEnvironment.h"
#include "Views/Dashboard/BatteryHealthCardBody.h"
#include "Views/Dashboard/ChartCardBodies.h"
#include "Views/Dashboard/EnergyCardBodies.h"
#include "Views/Dashboard/MetricCardBody.h"
#include "Views/Dashboard/DashboardSessionsBody.h"
#include "Views/Dashboard/HabitScoreCardBody.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

QWidget* makePlaceholderBody() {
    auto* label = new TokenLabel(DashboardCardStyle::secondaryText());
    label->setObjectName(QStringLiteral("DashboardCardPlaceholder"));
    // The length is passed with the pointer, so the text need not end in a null character.
    label->setText(QString::fromUtf8(DashboardCardStyle::placeholderText.data(),
                                     static_cast<qsizetype>(DashboardCardStyle::placeholderText.size())));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Gives a screen reader words to speak in place of the placeholder text.
    label->setAccessibleName(QStringLiteral("No value yet"));
    setScaledFont(*label, DashboardCardStyle::placeholderFont);
    return label;
}

// A clock supplied by the services comes before the system's own. It is returned by value, so each
// card's closure has its own copy to call.
std::function<double()> uptimeOf(const DashboardServices& services) {
    return services.systemUptime ? services.systemUptime : std::function<double()>(systemUptimeSeconds);
}

// Null is an accepted result: with no controller maker, or a maker that returns none, make() shows
// the placeholder. The maker is tested before the call because an empty function would throw.
QWidget* makeChargeLimitCard(const DashboardCardContext& context) {
    const DashboardServices& services = context.environment.services;
    if (!services.makeChargeLimitCardController) return nullptr;
    auto controller = services.makeChargeLimitCardController();
    if (!controller) return nullptr;
    return new ChargeLimitCardView(std::move(controller), services.makeBatteryControlStrip);
}

// Follows the same rule as makeChargeLimitCard: null at either step ends in the placeholder, and
// otherwise the view takes over the controller.
QWidget* makeAdvancedBatteryControlCard(const DashboardCardContext& context) {
    const DashboardServices& services = context.environment.services;
    if (!services.makeAdvancedBatteryControlCardController) return nullptr;
    auto controller = services.makeAdvancedBatteryControlCardController();
    if (!controller) return nullptr;
    return new AdvancedBatteryControlCardView(std::move(controller));
}

// The bodies of the metric cards: a headline and rows the card's values derive afresh after
// each reading.
void addMetricCards(DashboardCardBodies& bodies) {
    bodies.add("battery", [](const DashboardCardContext& context) -> QWidget* {
        PowerViewModel& viewModel = context.environment.viewModel;
        // The closure holds the view model by reference and reads it at each call, so the card
        // shows the values of that moment and not those of its making.
        return new MetricCardBody(viewModel, [&viewModel, uptime = uptimeOf(context.environment.services)] {
            return BatteryCardValues::batteryCard(viewModel.displayState.get(), viewModel.currentState.get(), uptime());
        });
    });
    bodies.add("adapter", [](const DashboardCardContext& context) -> QWidget* {
        PowerViewModel& viewModel = context.environment.viewModel;
        return new MetricCardBody(viewModel, [&viewModel, uptime = uptimeOf(context.environment.services)] {
            return AdapterCardValues::adapterCard(viewModel.currentState.get(), viewModel.displayState.get(), uptime());
        });
    });
    bodies.add("lifetimeStats", [](const DashboardCardContext& context) -> QWidget* {
        PowerViewModel& viewModel = context.environment.viewModel;
        return new MetricCardBody(viewModel,
                                  [&viewModel] { return BatteryCardValues::lifetimeCard(viewModel.displayState.get()); });
    });
}

// Power flow and battery level share one body class, as do the app and AI energy cards; the enum
// argument picks the variant.
void addChartCards(DashboardCardBodies& bodies) {
    using Chart = HistoricalChartCardBody::Chart;
    bodies.add("systemPower", [](const DashboardCardContext& context) -> QWidget* {
        return new SystemPowerCardBody(context.environment);
    });
    bodies.add("powerFlow", [](const DashboardCardContext& context) -> QWidget* {
        return new HistoricalChartCardBody(context.environment, Chart::powerFlow);
    });
    bodies.add("batteryLevel", [](const DashboardCardContext& context) -> QWidget* {
        return new HistoricalChartCardBody(context.environment, Chart::batteryLevel);
    });
    bodies.add("topProcesses", [](const DashboardCardContext& context) -> QWidget* {
        return new TopProcessesCardBody(context.environment);
    });
    bodies.add("energyByApp", [](const DashboardCardContext& context) -> QWidget* {
        return new EnergyChartCardBody(context.environment, EnergyChartCardBody::Kind::apps);
    });
    bodies.add("aiEnergy", [](const DashboardCardContext& context) -> QWidget* {
        return new EnergyChartCardBody(context.environment, EnergyChartCardBody::Kind::aiAgents);
    });
}

}  // namespace

std::shared_ptr<const DashboardCardBodies> DashboardCardBodies::standard() {
    // A function-local static is initialised once even if several threads call together. Later
    // calls return the same table, const, so cards cannot be added to it through this pointer.
    static const std::shared_ptr<const DashboardCardBodies> bodies = [] {
        auto made = std::make_shared<DashboardCardBodies>();
        made->add("chargeLimit", makeChargeLimitCard);
        made->add("advancedBatteryControl", makeAdvancedBatteryControlCard);
        addMetricCards(*made);
        addChartCards(*made);
        made->add("recentSessions", [](const DashboardCardContext& context) -> QWidget* {
            return new DashboardSessionsBody(context.environment.viewModel);
        });
        made->add("batteryHealth", [](const DashboardCardContext& context) -> QWidget* {
            const DashboardServices& services = context.environment.services;
            BatteryHealthCardBody::Services bodyServices;
            bodyServices.alerts = services.alerts;
            // Only a bare pointer is handed over, so the services must keep the provider alive
            // while the body uses it.
            bodyServices.healthProvider = services.macHealth.get();
            auto* body = new BatteryHealthCardBody(context.environment.viewModel, std::move(bodyServices));
            body->followCapacityLog(context.content.capacityLog);
            return body;
        });
        made->add("habitScore", [](const DashboardCardContext& context) -> QWidget* {
            // Captured by reference and used only when the details are asked for, which may be
            // long after this factory returns.
            return new HabitScoreCardBody(context.environment.viewModel,
                                          [&content = context.content] { content.openHabitDetails(); });
        });
        return std::shared_ptr<const DashboardCardBodies>(std::move(made));
    }();
    return bodies;
}

// An id missing from the dashboard's cards stops a debug build; with NDEBUG it is stored
// unchecked. Adding an id a second time replaces the earlier factory.
void DashboardCardBodies::add(std::string_view id, DashboardCardBodyFactory make) {
    assert(findDashboardCard(id) != nullptr);
    factories_.insert_or_assign(std::string(id), std::move(make));
}

// Tells only that a factory is registered: "chargeLimit" gives true in the standard table even
// when the services offer no controller and make() would return the placeholder.
bool DashboardCardBodies::has(std::string_view id) const { return factories_.find(id) != factories_.end(); }

// Does not return null: an unknown id and a factory that yields no widget both end in a
// placeholder, so the caller has a widget to lay out either way.
QWidget* DashboardCardBodies::make(const DashboardCardContext& context) const {
    const auto found = factories_.find(context.item.id());
    if (found == factories_.end()) return makePlaceholderBody();
    QWidget* body = found->second(context);
    return body ? body : makePlaceholderBody();
}

}  // namespace pelmox
