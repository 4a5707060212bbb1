#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "Models/Settings/SandboxConfig.h"
#include "Platform/Concurrency/Signal.h"

class QScrollArea;
class QVBoxLayout;

namespace pelmox {

class SwitchToggle;

// The developer's sandbox panel at the dashboard's trailing edge: the "SANDBOX" header with the
// switch that puts the application into sandbox mode and, while it is on, seven sections
// (Power Source, Battery, System Load, Thermal, Mac Model, Devices, Advanced) whose controls each
// edit one field of the configuration live. It stores nothing of its own. 210 points wide at the
// standard text scale, at most 1.5 times that. Main thread only.
class SandboxPanelView final : public QWidget {
  public:
    explicit SandboxPanelView(std::shared_ptr<SandboxConfig> config, QWidget* parent = nullptr);
    ~SandboxPanelView() override;

    SwitchToggle& enabledSwitch() const { return *switch_; }
    // The titles of the sections shown now, as shown.
    QStringList sectionTitles() const;
    // 210 × the text-scale multiplier, capped at 1.5.
    static int panelWidth(double multiplier);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // What decides which controls exist: a change of it rebuilds the sections.
    struct Shape {
        bool enabled = false;
        bool externalMonitor = false;
        bool dock = false;
        bool manualWattage = false;
        bool operator==(const Shape&) const = default;
    };
    static Shape shapeOf(const SandboxConfig::Values& values);

    void apply(const SandboxConfig::Values& values);
    void rebuildSections(const SandboxConfig::Values& values);
    void edit(const std::function<void(SandboxConfig::Values&)>& change);
    QWidget* section(const QString& title, QWidget* parent, const std::function<void(QVBoxLayout&)>& fill);
    QWidget* compactPicker(QWidget* parent, const std::vector<QString>& labels,
                           std::function<int(const SandboxConfig::Values&)> read,
                           std::function<void(SandboxConfig::Values&, int)> write);
    QWidget* labeledSlider(QWidget* parent, const QString& label, double minimum, double maximum, const QString& unit,
                           bool whole, std::function<double(const SandboxConfig::Values&)> read,
                           std::function<void(SandboxConfig::Values&, double)> write);
    QWidget* deviceToggle(QWidget* parent, const QString& title, const char* icon, bool SandboxConfig::Values::* field);
    QWidget* nameField(QWidget* parent, std::string SandboxConfig::Values::* field);
    QWidget* loadSummary(QWidget* parent);
    QWidget* manualWattage(QWidget* parent, QVBoxLayout& layout);

    std::shared_ptr<SandboxConfig> config_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    SwitchToggle* switch_ = nullptr;
    std::vector<QWidget*> sections_;
    Shape shape_;
    // Each shown control's way of showing new values without a rebuild.
    std::vector<std::function<void(const SandboxConfig::Values&)>> refreshers_;
    // Last: end before the widgets go.
    std::vector<Subscription> observers_;
};

}  // namespace pelmox
