/*
 * Lets a test play the desktop's part around a controller that owns the host. Data runs both ways
 * through the Record: calls from the controller are written into it for the test to read, and the
 * callbacks the controller registers are kept there for the test to invoke.
 */
#pragma once

#include <optional>
#include <vector>

#include <QMenu>
#include <QIcon>
#include <QPointer>

#include "MenuBar/StatusItemHost.h"

namespace pelmox::test {

// A status item that keeps what it is given and clicks when told to. Shared state so the test
// still reads it after the controller took ownership.
class FakeStatusItemHost final : public StatusItemHost {
  public:
    struct Record {
        std::function<void(Click)> onClick;
        int iconsSet = 0;
        QIcon lastIcon;
        QString label;
        QString value;
        QString help;
        int announcements = 0;
        // Guarded pointers: an entry turns null once its menu is destroyed, while the size still
        // tells how many menus were asked for.
        std::vector<QPointer<QMenu>> menusShown;
        std::optional<QRect> geometry;
        bool removed = false;
        bool available = true;
        std::function<void(bool)> onAvailability;

        // The desktop's tray appears or goes.
        void setAvailable(bool value) {
            available = value;
            // The flag is stored first, so a handler that calls isAvailable() sees the new value.
            if (onAvailability) onAvailability(value);
        }
    };

    explicit FakeStatusItemHost(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    void setClickHandler(std::function<void(Click)> handler) override {
        record_->onClick = std::move(handler);
    }
    void setIcon(const QIcon& icon) override {
        ++record_->iconsSet;
        record_->lastIcon = icon;
    }
    void setAccessibilityTexts(const QString& label, const QString& value,
                               const QString& help) override {
        record_->label = label;
        record_->value = value;
        record_->help = help;
    }
    void announceValueChanged() override { ++record_->announcements; }
    // Returns at once and shows nothing, so a test triggers the menu's actions or emits
    // aboutToHide itself.
    void popUpContextMenu(QMenu& menu) override { record_->menusShown.emplace_back(&menu); }
    std::optional<QRect> geometry() const override { return record_->geometry; }
    // The stored callbacks stay in place, so a test can still click after the removal.
    void remove() override { record_->removed = true; }
    bool isAvailable() const override { return record_->available; }
    void setAvailabilityHandler(std::function<void(bool)> handler) override {
        record_->onAvailability = std::move(handler);
    }

  private:
    std::shared_ptr<Record> record_;
};

}  // namespace pelmox::test
