#pragma once

#include <array>
#include <functional>

#include <QAbstractButton>
#include <QWidget>

#include "Models/History/HistoryTimeScale.h"
#include "ViewModels/Drawing/ScaledFont.h"
#include "Views/Shared/FocusRing.h"

class QMenu;
class QToolButton;

namespace pelmox {

class LiveSettings;

// One window of the selector's pill row: its short label on an accent pill while selected.
class TimeScalePill final : public QAbstractButton {
    Q_OBJECT

  public:
    TimeScalePill(HistoryTimeScale scale, QWidget* parent);

    HistoryTimeScale scale() const { return scale_; }
    // Selected pills are drawn in the accent colour with white semibold text.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    HistoryTimeScale scale_;
    bool selected_ = false;
};

// Picks the time window of the history charts: a row of six pills where the row fits in the
// width the selector is given, a compact menu where it does not, either centred in that width.
// While it has the keyboard focus, Left and Right step through the windows (never wrapping) and
// are always taken, and a ring shows round the row or the menu, clear of the accent-filled
// chosen pill. The selector writes the value its owner binds, on every choice, also when it is
// unchanged; `refresh()` shows a value the owner changed elsewhere. Main thread only.
class TimeScaleSelector final : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::array<HistoryTimeScale, 6> selectableScales{
        HistoryTimeScale::tenMinutes, HistoryTimeScale::oneHour,   HistoryTimeScale::twelveHours,
        HistoryTimeScale::today,      HistoryTimeScale::sevenDays, HistoryTimeScale::thirtyDays};
    static constexpr FontSpec labelFont{13};
    static constexpr FontSpec selectedFont{13, FontWeight::semibold};

    struct Binding {
        std::function<HistoryTimeScale()> get;
        std::function<void(HistoryTimeScale)> set;
    };

    // The settings' shared window: every choice is stored in the record and saved at once.
    static Binding settingsBinding(LiveSettings& settings);
    // The scale `delta` places from `current`, held at both ends of the list.
    static HistoryTimeScale stepped(HistoryTimeScale current, int delta);

    explicit TimeScaleSelector(Binding selection, QWidget* parent = nullptr);

    // Where the focus ring goes: round the shown row or menu (the default), or round the whole
    // selector, as a host that frames it as one of its controls rings them all.
    enum class RingAround { presentation, wholeControl };
    void setFocusRing(FocusRingStyle style, RingAround around);
    // The ring's rectangle while focused.
    QRectF focusRingRect() const;

    HistoryTimeScale selection() const { return selection_.get(); }
    // The window shown now; refresh() brings it to the bound value.
    HistoryTimeScale shownSelection() const { return shown_; }
    void refresh();

    bool showsPills() const;
    const std::array<TimeScalePill*, 6>& pills() const { return pills_; }
    QToolButton& menuButton() const { return *menuButton_; }
    QMenu& menu() const { return *menu_; }

    // Wide enough for the pill row; the menu is the least it needs.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void select(HistoryTimeScale scale);
    void moveSelection(int delta);
    void present();
    QSize pillRowSize() const;
    QSize menuSize() const;

    Binding selection_;
    HistoryTimeScale shown_ = HistoryTimeScale::today;
    std::array<TimeScalePill*, 6> pills_{};
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    bool ringShown_ = false;
    FocusRingStyle ringStyle_;
    RingAround ringAround_ = RingAround::presentation;
};

}  // namespace pelmox
