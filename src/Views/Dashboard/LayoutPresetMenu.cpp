#include "Views/Dashboard/LayoutPresetMenu.h"

#include <algorithm>

#include <QMenu>
#include <QWidgetAction>

#include <chrono>
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Dashboard/DashboardPresetActions.h"
#include "Views/Dashboard/DashboardToolbar.h"
#include "Views/Dashboard/ManagePresetsSheet.h"
#include "Views/Dashboard/SavePresetSheet.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using Entry = DashboardPresetActions::MenuEntry;

QString menuText(const std::string& text) {
    // A preset's name is shown verbatim: an ampersand is no mnemonic.
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

LayoutPresetMenu::LayoutPresetMenu(SettingsManager& settingsManager, DashboardContentModel& content,
                                   QWidget* buttonParent)
    : QObject(buttonParent), settings_(settingsManager), content_(content) {
    const QString title = QString::fromUtf8(DashboardPresetActions::menuTitle.data(),
                                            static_cast<qsizetype>(DashboardPresetActions::menuTitle.size()));
    button_ = new DashboardToolbarButton("rectangle.3.group", title, title, buttonParent);
    button_->setObjectName(QStringLiteral("DashboardLayoutPresets"));
    menu_ = new QMenu(button_);
    menu_->setObjectName(QStringLiteral("LayoutPresetMenu"));
    connect(menu_, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    connect(button_, &QAbstractButton::clicked, this,
            [this] { menu_->popup(button_->mapToGlobal(QPoint(0, button_->height()))); });
    rebuildMenu();
}

LayoutPresetMenu::~LayoutPresetMenu() {
    if (saveSheet_) delete saveSheet_.data();
    if (manageSheet_) delete manageSheet_.data();
}

QMenu& LayoutPresetMenu::menu() {
    rebuildMenu();
    return *menu_;
}

std::vector<std::string> LayoutPresetMenu::liveIds() const {
    std::vector<std::string> ids;
    for (const DashboardGridItem& item : content_.orderedCards.get()) ids.emplace_back(item.id());
    return ids;
}

void LayoutPresetMenu::rebuildMenu() {
    menu_->clear();
    menu_->addSection(QString::fromUtf8(DashboardPresetActions::menuHeader.data(),
                                        static_cast<qsizetype>(DashboardPresetActions::menuHeader.size())));
    for (const Entry& entry : DashboardPresetActions::menuEntries(settings_.settings.get())) {
        switch (entry.kind) {
            case Entry::Kind::divider:
                menu_->addSeparator();
                break;
            case Entry::Kind::preset: {
                QAction* action = menu_->addAction(menuText(entry.label));
                action->setCheckable(entry.checked);
                action->setChecked(entry.checked);
                const UUID id = *entry.presetId;
                connect(action, &QAction::triggered, this, [this, id] {
                    const auto& presets = settings_.settings.get().dashboardPresets;
                    const auto preset = std::find_if(presets.begin(), presets.end(),
                                                     [&id](const DashboardPreset& p) { return p.id == id; });
                    if (preset == presets.end()) return;
                    const DashboardPreset chosen = *preset;
                    const std::vector<std::string> sorted =
                        DashboardPresetActions::loadPreset(settings_, chosen, liveIds());
                    // The live list follows the preset's order at once.
                    std::vector<DashboardGridItem> cards = content_.orderedCards.get();
                    std::stable_sort(cards.begin(), cards.end(), [&sorted](const auto& a, const auto& b) {
                        return std::find(sorted.begin(), sorted.end(), a.id()) <
                               std::find(sorted.begin(), sorted.end(), b.id());
                    });
                    content_.setOrderedCards(std::move(cards));
                });
                break;
            }
            case Entry::Kind::update:
                connect(menu_->addAction(menuText(entry.label)), &QAction::triggered, this,
                        [this] { DashboardPresetActions::updateActivePreset(settings_, liveIds()); });
                break;
            case Entry::Kind::save:
                connect(menu_->addAction(menuText(entry.label)), &QAction::triggered, this,
                        [this] { presentSaveSheet(); });
                break;
            case Entry::Kind::manage:
                connect(menu_->addAction(menuText(entry.label)), &QAction::triggered, this,
                        [this] { presentManageSheet(); });
                break;
            case Entry::Kind::reset:
                connect(menu_->addAction(menuText(entry.label)), &QAction::triggered, this,
                        [this] { DashboardPresetActions::resetToDefault(settings_); });
                break;
        }
    }
}

void LayoutPresetMenu::presentSaveSheet() {
    if (saveSheet_) return;
    newPresetName_.clear();
    std::vector<std::string> names;
    for (const DashboardPreset& preset : settings_.settings.get().dashboardPresets) names.push_back(preset.name);
    auto* sheet = new SavePresetSheet(
        newPresetName_, std::move(names),
        [this](const std::string& name) {
            DashboardPresetActions::saveCurrentLayout(settings_, liveIds(), name, std::chrono::system_clock::now());
            closeSaveSheet();
        },
        [this] { closeSaveSheet(); }, button_->window());
    sheet->setPalette(button_->window()->palette());
    saveSheet_ = sheet;
    sheet->open();
}

void LayoutPresetMenu::closeSaveSheet() {
    if (!saveSheet_) return;
    saveSheet_->hide();
    saveSheet_->deleteLater();
    saveSheet_ = nullptr;
}

void LayoutPresetMenu::presentManageSheet() {
    if (manageSheet_) return;
    auto* sheet = new ManagePresetsSheet(settings_, button_->window());
    sheet->setPalette(button_->window()->palette());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    manageSheet_ = sheet;
    sheet->open();
}

}  // namespace pelmox
