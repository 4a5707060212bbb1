#pragma once

#include <functional>
#include <string>
#include <tuple>

#include <QAbstractButton>
#include <QKeySequence>
#include <QWidget>

#include "Platform/Values/Color.h"
#include "Views/Drawing/KeptLayer.h"

namespace pelmox {

// One button of the popover's footer: a symbol and a short label on a faint rounded plate with
// a hairline outline, clickable anywhere on the plate. Its accessible name and its tooltip say
// what it does.
class FooterButton final : public QAbstractButton {
  public:
    struct Spec {
        std::string icon;
        QString label;
        QKeySequence shortcut;
        QString accessibilityLabel;
        QString help;
    };

    FooterButton(Spec spec, QWidget* parent = nullptr);

    const Spec& spec() const { return spec_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    Spec spec_;
    // Size, appearance, focus ring, where the symbol lies.
    KeptLayer<std::tuple<QSize, Appearance, bool, QRectF>> plate_;
};

// The popover's footer: Settings, Dashboard and Quit sharing the row's width. Command-comma,
// Command-D and Command-Q (Ctrl on Linux) press them while the footer's window is active, unless
// the window already offers another command on that key: the application's Settings command
// serves Command-comma everywhere, with the same effect.
class FooterButtons final : public QWidget {
  public:
    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> openDashboard;
        std::function<void()> quit;
    };

    explicit FooterButtons(Actions actions, QWidget* parent = nullptr);

    FooterButton& settingsButton() const { return *settings_; }
    FooterButton& dashboardButton() const { return *dashboard_; }
    FooterButton& quitButton() const { return *quit_; }

  protected:
    bool event(QEvent* event) override;

  private:
    void installShortcuts();

    FooterButton* settings_ = nullptr;
    FooterButton* dashboard_ = nullptr;
    FooterButton* quit_ = nullptr;
    bool shortcutsInstalled_ = false;
};

}  // namespace pelmox
