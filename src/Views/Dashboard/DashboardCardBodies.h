#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class QWidget;

namespace pelmox {

class DashboardContentModel;
struct DashboardEnvironment;
struct DashboardGridItem;

// What a card's body is made from: the window's environment, the content's state (capacity log,
// energy window) and the card as the last build made it.
struct DashboardCardContext {
    const DashboardEnvironment& environment;
    DashboardContentModel& content;
    const DashboardGridItem& item;
};

// Makes a card's body widget; the card takes ownership.
using DashboardCardBodyFactory = std::function<QWidget*(const DashboardCardContext&)>;

// The bodies of the catalogue's cards by card id. A card without a registered body shows the
// placeholder "—" under its title. Main thread only.
class DashboardCardBodies {
  public:
    // The bodies the application has. A card body registers itself here by its catalogue id.
    static std::shared_ptr<const DashboardCardBodies> standard();

    // `id` must be a catalogue card's id.
    void add(std::string_view id, DashboardCardBodyFactory make);
    bool has(std::string_view id) const;

    // The registered body of the context's card, or the placeholder.
    QWidget* make(const DashboardCardContext& context) const;

  private:
    std::map<std::string, DashboardCardBodyFactory, std::less<>> factories_;
};

}  // namespace pelmox
