#pragma once

#include <string>

#include <QObject>
#include <QString>

#include "ViewModels/Charts/AppInfoTipTrigger.h"
#include "ViewModels/Shared/InfoTipTrigger.h"

class QWidget;

namespace pelmox {

class TooltipState;

// What turns a widget into the trigger of a tip, drawn by the TooltipOverlay over the widget's
// root: a click on the widget (press and release on it) toggles the tip; the widget gets the
// pointing-hand cursor and, for assistive technologies, the button role, the hint and a named
// action that toggles the tip. Nothing is drawn on the widget itself. Lives as a child of the
// widget and ends with it.
class TipAttachment : public QObject {
    Q_OBJECT

  public:
    // The attachment on `trigger`, if it has one.
    static TipAttachment* of(const QWidget& trigger);

    QWidget& trigger() const { return trigger_; }
    const QString& accessibilityHint() const { return hint_; }
    const QString& actionName() const { return actionName_; }

    virtual void toggleTip() = 0;

  protected:
    TipAttachment(QWidget& trigger, QString hint, QString actionName);

    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void hoverChanged(bool) {}
    virtual void disappeared() {}

    // A corner or the top centre of the trigger in its root's coordinates.
    static CanvasPoint anchorOf(const QWidget& trigger, bool topCentre);

  private:
    QWidget& trigger_;
    QString hint_;
    QString actionName_;
    bool pressed_ = false;
};

// The fixed explanatory tip of a widget: a click toggles it; resting the pointer on the widget
// for 0.7 s opens it while no tip is open, and leaving closes it unless a click pinned it.
class InfoTip final : public TipAttachment {
  public:
    struct Options {
        TooltipState* state = nullptr;       // null: the shared one
        InfoTipTrigger::Scheduler schedule{};  // empty: a single-shot timer of the widget's
    };

    InfoTip(QWidget& trigger, const QString& text, Options options);
    ~InfoTip() override;

    const InfoTipTrigger& model() const { return model_; }
    void toggleTip() override { model_.toggleTip(); }

  protected:
    void hoverChanged(bool hovering) override { model_.hoverChanged(hovering); }
    void disappeared() override { model_.disappeared(); }

  private:
    InfoTipTrigger model_;
};

// The tip of a process row: a click opens "Resolving…" and then the description of the
// application behind the process, looked up off the main thread.
class AppInfoTip final : public TipAttachment {
  public:
    static constexpr const char* hint = "Show where this app is located";
    static constexpr const char* action = "Show app details";

    struct Options {
        TooltipState* state = nullptr;         // null: the shared one
        AppInfoTipTrigger::Runner background;  // empty: the global thread pool
        AppInfoTipTrigger::Runner main;        // empty: the application's event loop
    };

    AppInfoTip(QWidget& trigger, std::string processName, AppInfoTipTrigger::Describe describe,
               Options options);

    const AppInfoTipTrigger& model() const { return model_; }
    void toggleTip() override { model_.toggleTip(); }

  private:
    AppInfoTipTrigger model_;
};

// Gives `widget` the tip `text`; nothing for the empty text (null result).
InfoTip* infoTip(QWidget& widget, const QString& text, InfoTip::Options options = {});

// Gives a process row its application tip; nothing for the empty name and for "Other".
AppInfoTip* appInfoTip(QWidget& widget, std::string processName,
                       AppInfoTipTrigger::Describe describe, AppInfoTip::Options options = {});

}  // namespace pelmox
