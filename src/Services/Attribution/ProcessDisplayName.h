#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// The label a view shows for a stored process name, without asking the system: a fixed table of
// well-known processes, then the convention by which multi-process applications name their
// helpers ("Foo Helper (Renderer)" is "Foo — Renderer"), else the name unchanged. Pure; any
// thread.
namespace ProcessDisplayName {

std::string label(std::string_view processName);

// "<app> Helper" or "<app> Helper (<kind>)" as "<app> — Helper" or "<app> — <kind>"; none for any
// other form.
std::optional<std::string> parseHelperForm(std::string_view processName);

}  // namespace ProcessDisplayName
}  // namespace pelmox
