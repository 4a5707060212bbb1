#pragma once

#include <vector>

#include <QWidget>

#include "ViewModels/Shared/DeviceTopologyList.h"

class QVBoxLayout;

namespace pelmox {

// The compact list of the peripherals (DeviceTopologyList): one row per device, indented under
// its hub with a tree mark, with its symbol, name, battery chip, the port's label on the port's
// first device and a speed badge; "No external devices" when nothing is attached. Each row is
// one element for assistive technologies. Device names are shown as plain text, never rich text.
// Hosts call setTopology whenever the devices change; the rows are rebuilt only when they
// differ. Texts follow the window's type size (FontScaling.h). Main thread only.
class DeviceTopologyView final : public QWidget {
  public:
    explicit DeviceTopologyView(QWidget* parent = nullptr);

    void setTopology(const DeviceTopology& topology);
    const DeviceTopologyList& list() const { return list_; }
    // The row widgets, in list order.
    const std::vector<QWidget*>& rowViews() const { return rows_; }

  private:
    void rebuild();
    QWidget* makeRow(const DeviceTopologyList::Row& row);

    DeviceTopologyList list_{DeviceTopology{}};
    QWidget* empty_ = nullptr;
    QWidget* listHolder_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    std::vector<QWidget*> rows_;
};

}  // namespace pelmox
