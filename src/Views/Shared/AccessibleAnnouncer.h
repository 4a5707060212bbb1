#pragma once

#include <QPointer>
#include <QWidget>

#include "Platform/Logging/Logger.h"
#include "ViewModels/Shared/Announcer.h"

namespace pelmox {

// Announces through `widget`: the sentence is logged and sent as the widget's new accessible
// value, which screen readers speak for the element (Qt has no announcement event of its own).
// Nothing is sent once the widget is gone or while no assistive technology listens.
class AccessibleAnnouncer final : public Announcer {
public:
    explicit AccessibleAnnouncer(QWidget& widget) : widget_(&widget) {}

    void announce(const std::string& text) override;
    const std::string& lastAnnouncement() const { return last_; }

private:
    QPointer<QWidget> widget_;
    std::string last_;
    Logger log_{"com.pelmox.app", "Accessibility"};
};

}  // namespace pelmox
