/*
 * Runs a toolbar button whose menu stores, applies and manages dashboard layouts. The entry list
 * is derived from the settings on each opening, and an action carries only its index into that
 * list, so menu and list must be refilled together. A chosen entry either goes straight to the
 * preset actions or opens one of two sheets. Applying a preset touches two places: the settings
 * first, then the live card list, which is sorted by the order that comes back.
 */
#include "Views/Dashboard/LayoutPresetMenu.h"

#include <algorithm>

#include <QMenu>
#include <QStyle>

#include <chrono>
#include "Models/Settings/LiveSettings.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Dashboard/DashboardPresetActions.h"
#include "Views/Dashboard/DashboardToolbar.h"
#include "Views/Dashboard/ManagePresetsSheet.h"
#include "Views/Dashboard/SavePresetSheet.h"

namespace pelmox {
namespace {

using Entry = DashboardPresetActions::MenuEntry;

QString menuText(const std::string& text) {
    // A preset's name is shown verbatim: an ampersand is no mnemonic.
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

LayoutPresetMenu::LayoutPresetMenu(LiveSettings& settingsManager, DashboardContentModel& content,
                                   QWidget* buttonParent)
    : QObject(buttonParent), settings_(settingsManager), content_(content) {
    const QString title = QString::fromUtf8(DashboardPresetActions::menuTitle.data(),
                                            static_cast<qsizetype>(DashboardPresetActions::menuTitle.size()));
    button_ = new DashboardToolbarButton("rectangle.3.group", title, title, buttonParent);
    button_->setObjectName(QStringLiteral("DashboardLayoutPresets"));
    menu_ = new QMenu(button_);
    menu_->setObjectName(QStringLiteral("LayoutPresetMenu"));
    // Opening refills the menu just before it shows, so entries follow settings changed since the
    // last time.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        // A popup takes the application's palette; the menu follows the dashboard's.
        menu_->setPalette(button_->window()->palette());
        rebuildMenu();
    });
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) {
        // The header and separators carry no index and are ignored.
        if (!action->data().isValid()) return;
        const std::size_t index = action->data().toULongLong();
        // A copy: the choice may rebuild the entries.
        if (index < entries_.size()) choose(DashboardPresetActions::MenuEntry(entries_[index]));
    });
    connect(button_, &QAbstractButton::clicked, this,
            [this] { menu_->popup(button_->mapToGlobal(QPoint(0, button_->height()))); });
    rebuildMenu();
}

// The sheets are children of the dashboard window, not of this object, yet they hold callbacks or
// references that come from it, so they must not outlive it. A sheet already destroyed with its
// window reads as null here.
LayoutPresetMenu::~LayoutPresetMenu() {
    if (saveSheet_) delete saveSheet_.data();
    if (manageSheet_) delete manageSheet_.data();
}

QMenu& LayoutPresetMenu::menu() {
    rebuildMenu();
    return *menu_;
}

// The ids in the order the cards have on screen now, which is what updating, saving and loading a
// preset work from.
std::vector<std::string> LayoutPresetMenu::liveIds() const {
    std::vector<std::string> ids;
    for (const DashboardGridItem& item : content_.orderedCards.get()) ids.emplace_back(item.id());
    return ids;
}

void fillLayoutPresetMenu(QMenu& menu, const std::vector<DashboardPresetActions::MenuEntry>& entries) {
    menu.clear();
    const QString header = QString::fromUtf8(DashboardPresetActions::menuHeader.data(),
                                             static_cast<qsizetype>(DashboardPresetActions::menuHeader.size()));
    menu.addSection(header);
    // A section's title does not widen the menu by itself.
    menu.setMinimumWidth(menu.fontMetrics().horizontalAdvance(header) + 4 * menu.style()->pixelMetric(QStyle::PM_MenuHMargin) + 24);
    // Dividers use up an index too, so indices match `entries` exactly: for preset, divider, save,
    // the save action carries 2.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Entry& entry = entries[index];
        if (entry.kind == Entry::Kind::divider) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(menuText(entry.label));
        // Only the checked entry is checkable. Choosing it toggles its mark off, and the refill on
        // the next opening sets it again.
        action->setCheckable(entry.checked);
        action->setChecked(entry.checked);
        action->setData(static_cast<qulonglong>(index));
    }
}

void LayoutPresetMenu::rebuildMenu() {
    entries_ = DashboardPresetActions::menuEntries(*settings_.settings.snapshot());
    fillLayoutPresetMenu(*menu_, entries_);
}

// A preset entry must carry a `presetId`, as it is dereferenced unchecked. Dividers have no action
// index, so their case only completes the switch.
void LayoutPresetMenu::choose(const DashboardPresetActions::MenuEntry& entry) {
    switch (entry.kind) {
        case Entry::Kind::preset: applyPreset(*entry.presetId); break;
        case Entry::Kind::update: DashboardPresetActions::updateActivePreset(settings_, liveIds()); break;
        case Entry::Kind::save: presentSaveSheet(); break;
        case Entry::Kind::manage: presentManageSheet(); break;
        case Entry::Kind::reset: DashboardPresetActions::resetToDefault(settings_); break;
        case Entry::Kind::divider: break;
    }
}

void LayoutPresetMenu::applyPreset(const UUID& id) {
    const auto& presets = settings_.settings.get().dashboardPresets;
    const auto preset =
        std::find_if(presets.begin(), presets.end(), [&id](const DashboardPreset& p) { return p.id == id; });
    // The preset may have been deleted since the menu was filled; nothing changes then.
    if (preset == presets.end()) return;
    // A copy, because loading works on the very settings that `preset` points into.
    const DashboardPreset chosen = *preset;
    const std::vector<std::string> sorted = DashboardPresetActions::loadPreset(settings_, chosen, liveIds());
    // The live list takes the preset's order; the cards spring to their cells.
    std::vector<DashboardGridItem> cards = content_.orderedCards.get();
    // Cards are ranked by their position in `sorted`. Ids not found there all rank last and, the
    // sort being stable, keep their relative order: with `sorted` b, a the cards a, x, b, y become
    // b, a, x, y.
    std::stable_sort(cards.begin(), cards.end(), [&sorted](const auto& a, const auto& b) {
        return std::find(sorted.begin(), sorted.end(), a.id()) < std::find(sorted.begin(), sorted.end(), b.id());
    });
    content_.setOrderedCards(std::move(cards), CardOrderMotion::presetSpring);
}

void LayoutPresetMenu::presentSaveSheet() {
    // One naming sheet at a time: a second request leaves the open one and its text alone.
    if (saveSheet_) return;
    newPresetName_.clear();
    std::vector<std::string> names;
    // The names already taken, as they stand at opening.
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

// Called from the sheet's own callbacks, so the sheet is hidden now and deleted once control is
// back in the event loop. Clearing the pointer at once lets a new sheet be presented before that.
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
    // The sheet deletes itself when closed, which clears `manageSheet_` and allows the next
    // presentation.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    manageSheet_ = sheet;
    sheet->open();
}

}  // namespace pelmox
