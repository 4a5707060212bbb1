#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/Settings/LiveSettings.h"
#include "Models/Settings/PelmoxSettings.h"
#include "Models/Settings/SettingsEnums.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

class UserDefaults;

// Owns the live settings record. Loads it from `defaults` when created, runs the one-shot
// migrations, publishes every change synchronously on the writing thread and persists only in
// save(), reset(), reconcileTiers() and the migrations. Main thread only; `defaults` must outlive
// the manager. Nothing here throws: failures are logged.
//
// A stored field that cannot be read (or holds an unknown value) is logged with its key, the
// reason and the file, and its stored text is written back unchanged by every save until the
// field is changed in the program, so that a hand edit is never lost to a save it did not ask for.
class SettingsManager : public LiveSettings {
public:
    static constexpr std::string_view key = "PelmoxSettings";
    // The last few stored records that could not be read at all, newest last (JSON array of
    // their raw text), so a bad read never destroys the user's settings.
    static constexpr std::string_view unreadableKey = "PelmoxSettings.unreadable";
    static constexpr std::size_t keptUnreadableCopies = 3;
    static constexpr std::string_view containerBordersMigrationKey =
        "Pelmox.migration.containerBordersDefaultOff.v1";
    static constexpr std::string_view collapsedSectionsMigrationKey =
        "Pelmox.migration.collapsedByDefault.v1";

    explicit SettingsManager(UserDefaults& defaults);
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // On UserDefaults::standard(); created on first use, never destroyed.
    static SettingsManager& shared();

    // A save failed: the record in memory is not stored. Emitted after every failed save, on the
    // saving thread; the write-behind retries and the application tells the person.
    Signal<> saveFailed;

    // Writes the whole record as JSON text under `key`. True when it is stored. A failure is
    // logged at error level, leaves memory unchanged, marks the record unsaved and emits
    // saveFailed.
    bool save() override;
    // The last save failed and nothing has stored the record since.
    bool hasUnsavedChanges() const { return unsaved_; }
    // Why the last save failed; empty when the record is stored.
    const std::string& saveProblem() const { return saveProblem_; }

    // Default record, published once, then saved. Migration flags and developer mode stay.
    void reset() override;

    // Sets each listed card whose stored tier is missing, unknown or unsupported to its default
    // tier (a later entry for the same id sees the earlier write). Saves once, and only when a
    // stored value actually changed. Entries of unlisted cards are left alone.
    void reconcileTiers(const std::vector<CardTierSupport>& cards) override;

private:
    // A top-level field that could not be read: its stored text, and what the program would
    // write for it as it read it (to tell whether it was changed since).
    struct UnreadField {
        nlohmann::json stored;
        nlohmann::json asRead;
    };

    PelmoxSettings load();
    void keepUnreadableCopy(const std::string& raw);
    void runMigration(std::string_view flagKey, void (*apply)(PelmoxSettings&));
    void restoreUnreadFields(nlohmann::json& encoded);

    UserDefaults& defaults_;
    std::map<std::string, UnreadField> unreadFields_;
    // A stored layout preset had no identifier and got a fresh one: stored at once, so the
    // active preset still names it on the next launch.
    bool presetIdsAssigned_ = false;
    bool unsaved_ = false;
    std::string saveProblem_;
    Logger log_{"com.pelmox.app", "Settings"};
};

}  // namespace pelmox
