#pragma once

#include <vector>

#include <QWidget>

#include "Models/History/SessionRecord.h"
#include "Platform/Concurrency/Clock.h"
#include "ViewModels/Popover/SessionsPresenter.h"

class QVBoxLayout;

namespace pelmox {

// The recent charge and discharge sessions: the first three of the list it is given, two lines
// each, every row with its info tip and read as one sentence; a placeholder sentence when there
// are none. Rebuilt whenever it is given a new list.
class SessionsView final : public QWidget {
  public:
    explicit SessionsView(QWidget* parent = nullptr);

    // `now` decides "Today" and "Yesterday" in the time ranges.
    void setSessions(const std::vector<SessionRecord>& sessions,
                     WallTime now = std::chrono::system_clock::now());

    // The rows shown (each the two lines with their tip), top to bottom; none while the
    // placeholder shows.
    std::vector<QWidget*> rows() const;

  private:
    QWidget* makeRow(const SessionsPresenter::Row& row);

    QVBoxLayout* layout_ = nullptr;
    std::vector<QWidget*> rows_;
};

}  // namespace pelmox
