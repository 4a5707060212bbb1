/*
 * Gives a test a settings manager over a defaults file in its own temporary directory. What was
 * saved is read back through a second store opened on the same file, so a check doesn't rest on
 * the manager's in-memory record.
 */
#pragma once

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"

namespace pelmox::test {

// Settings in a private store, and what that store holds now.
struct SettingsFixture {
    // The order of these members matters: the store's path comes from `dir`, and the manager is
    // built on the store.
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};

    void collapse(std::set<std::string> ids) {
        settings.settings.modify(
            [&](PelmoxSettings& record) { record.collapsedSections = std::move(ids); });
    }

    // `collapsedSections` as last saved.
    std::set<std::string> storedCollapsedSections() const {
        UserDefaults reread(defaults.file());
        const auto text = reread.string(SettingsManager::key);
        if (!text) return {};
        return nlohmann::json::parse(*text).at("collapsedSections").get<std::set<std::string>>();
    }
};

}  // namespace pelmox::test
