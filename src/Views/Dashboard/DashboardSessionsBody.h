#pragma once

#include <vector>

#include <QWidget>

#include "Models/History/SessionRecord.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

class PowerViewModel;
class SessionsView;

// The recent-sessions card's body: the shared sessions list of the display state, reaching 16
// points into the card's padding on both sides (the list pads its rows by as much), so its text
// lines up with the card's title. Follows the view model's sessions. Main thread only; the view
// model outlives it.
class DashboardSessionsBody final : public QWidget {
  public:
    static constexpr int outset = 16;

    explicit DashboardSessionsBody(PowerViewModel& viewModel, QWidget* parent = nullptr);
    ~DashboardSessionsBody() override;

    SessionsView& list() const { return *list_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void show(const std::vector<SessionRecord>& sessions);

    SessionsView* list_ = nullptr;
    std::vector<SessionRecord> shown_;
    Subscription observer_;  // last: ends before the list goes
};

}  // namespace pelmox
