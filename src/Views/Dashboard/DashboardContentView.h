#pragma once

#include <memory>
#include <vector>

#include <QPointer>
#include <QSize>
#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "Views/Dashboard/DashboardEnvironment.h"
#include "Views/Shared/TrailingSlide.h"

class QDialog;
class QScrollArea;

namespace pelmox {

class DashboardCardBodies;
class DashboardContentModel;
class DashboardGridView;
class HostEnvironment;

// The dashboard window's content: on the dotted backdrop, one vertical scroll area holding the
// hero (when the application has one) with the divider under it, then the card grid; the
// sandbox panel at the right edge in developer mode; the settings panel and the habit card's
// details as window-modal sheets. Everything follows the text-scale setting. Showing the content loads what its cards
// need; hiding it stops the 5-second energy refresh (DashboardContentModel).
//
// Main thread only; the environment's objects outlive the view.
class DashboardContentView final : public QWidget {
  public:
    explicit DashboardContentView(DashboardEnvironment environment, QWidget* parent = nullptr);
    ~DashboardContentView() override;

    DashboardContentModel& model() const { return *model_; }
    DashboardGridView& grid() const { return *grid_; }
    QScrollArea& scrollArea() const { return *scrollArea_; }
    // The hero while the application has one.
    QWidget* hero() const { return hero_; }
    // The panel while it is shown or moving in; none once it is asked to go.
    QWidget* sandboxPanel() const { return sandboxPanel_; }
    // What moves the panel in and out, while it is there.
    TrailingSlide* sandboxSlide() const { return sandboxSlide_; }
    // The sheet while it is presented.
    QDialog* settingsSheet() const;
    // The habit card's details sheet while it is presented.
    QDialog* habitDetailsSheet() const;
    // The visible size of the scroll area (the hero's viewport).
    QSize viewportSize() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* makeScrollContent();
    void presentSettings(bool presented);
    void presentHabitDetails(bool presented);
    void showSandboxPanel(bool shown);

    DashboardEnvironment environment_;
    std::shared_ptr<const DashboardCardBodies> bodies_;
    std::unique_ptr<DashboardContentModel> model_;
    HostEnvironment* host_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    DashboardGridView* grid_ = nullptr;
    QWidget* hero_ = nullptr;
    QPointer<QWidget> sandboxPanel_;
    QPointer<TrailingSlide> sandboxSlide_;
    QPointer<QDialog> settingsSheet_;
    QPointer<QDialog> habitDetailsSheet_;
    // Last: end before the rest goes.
    std::vector<Subscription> observers_;
};

}  // namespace pelmox
