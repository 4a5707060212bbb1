#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Shared/SettingsPanelFactory.h"

class QPropertyAnimation;
class QScrollArea;

namespace pelmox {

class SettingsPlainButton;
class SettingsSectionBody;
class TokenLabel;

// The settings panel: a header that closes it (Back, Escape, Ctrl+W), then one vertically
// scrolling list of titled section cards, and a toast at the bottom. It has no window of its
// own: the dashboard shows it in a sheet, the popover in place of its content. A host makes a
// new panel each time it shows one, so its own state starts afresh. Texts follow the text-scale
// setting at the standard type size, whatever the system's.
//
// Main thread only; the inputs' objects outlive the panel.
class SettingsView final : public QWidget {
  public:
    struct Inputs {
        LiveSettings& settings;
        DevMode* devMode;  // null: developer mode counts as off
        NotificationCenter& notifications;
        std::shared_ptr<const SettingsPanelServices> services;  // null: none
        std::shared_ptr<MainQueue> mainQueue;                    // null: the Qt event loop
    };

    // `close` sets the host's flag to false (the host then removes the panel).
    SettingsView(Inputs inputs, std::optional<std::string> initialScrollTarget, std::function<void()> close,
                 QWidget* parent = nullptr);
    ~SettingsView() override;

    // What the application hands the panel's hosts: a new SettingsView per request.
    static SettingsPanelFactory factory();

    SettingsPanelController& controller() const { return *controller_; }
    QScrollArea& scrollArea() const { return *scrollArea_; }
    SettingsPlainButton& backButton() const { return *back_; }
    // The toast while it shows.
    TokenLabel* toast() const;
    // The shown entry or row carrying `viewId`; none when nothing shown carries it.
    QWidget* anchor(const std::string& viewId) const;
    // The dimmed cover shown while the uninstall runs; none before.
    QWidget* uninstallOverlay() const { return overlay_ && overlay_->isVisible() ? overlay_ : nullptr; }

    // As tall as the whole list, so a host that sizes to its content (the popover) shows as much
    // as its own limit allows.
    QSize sizeHint() const override;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* makeHeader();
    QWidget* makeSectionList();
    void refresh();
    void scrollTo(const std::string& viewId);
    void placeToast();
    void fadeToast(bool in);
    void showUninstallOverlay();

    std::unique_ptr<SettingsPanelController> controller_;
    SettingsPlainButton* back_ = nullptr;
    QWidget* header_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    std::vector<SettingsSectionBody*> bodies_;
    TokenLabel* toast_ = nullptr;
    QWidget* toastPlate_ = nullptr;
    QWidget* overlay_ = nullptr;
    bool toastShown_ = false;
    QPointer<QPropertyAnimation> scrollAnimation_;
    QPointer<QPropertyAnimation> toastAnimation_;
    std::vector<Subscription> observers_;  // last: end before the rest goes
};

}  // namespace pelmox
