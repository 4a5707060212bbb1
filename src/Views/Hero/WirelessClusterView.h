#pragma once

#include <vector>

#include <QWidget>

#include "ViewModels/Hero/WirelessCluster.h"

class QVBoxLayout;

namespace pelmox {

// The wireless devices under the hero's picture: a row per device (symbol, name, battery level
// and a "Bluetooth" tag), or one summary line with their number and the lowest level, at most
// 380 points wide and centred. Rebuilt from the nodes on every change. Main thread only.
class WirelessClusterView final : public QWidget {
  public:
    explicit WirelessClusterView(QWidget* parent = nullptr);

    // Shows `placement` of `nodes`; hidden for none.
    void show(WirelessPlacement placement, const std::vector<DeviceNode>& nodes);
    WirelessPlacement placement() const { return placement_; }
    // The accessible rows as shown (one for the summary).
    std::vector<QWidget*> rows() const { return rows_; }

  private:
    void clear();
    QWidget* clusterRow(const WirelessRowContent& row);
    QWidget* summaryRow(const WirelessSummary& summary);

    QVBoxLayout* stack_ = nullptr;
    WirelessPlacement placement_ = WirelessPlacement::none;
    std::vector<DeviceNode> nodes_;
    std::vector<QWidget*> rows_;
};

}  // namespace pelmox
