#pragma once

// The table, identifier column, cached insert and log names of each energy kind. Private to
// the history sources: every energy SQL text takes its names from here, never from input.

#include <cstddef>
#include <string>

#include "Services/History/EnergyHistorySnapshot.h"
#include "Services/History/HistorySchema.h"

namespace pelmox {

struct EnergyTable {
    HistoryTable table;
    const char* identifierColumn;
    CachedStatement insertStatement;
    const char* insertName;  // log context prefix of the batch insert
    const char* queryName;   // log context prefix of the series query
    const char* rollupTable;  // its rows summed per identifier and hour
};

// "?,?,…": one positional parameter per value of an IN list.
inline std::string sqlPlaceholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ",?";
    return text;
}

inline const EnergyTable& energyTable(EnergyHistoryKind kind) {
    static constexpr EnergyTable processes{HistoryTable::processEnergy, "process_name",
                                           CachedStatement::insertProcessEnergy,
                                           "insertProcessEnergy", "queryProcessEnergy",
                                           "process_energy_hourly"};
    static constexpr EnergyTable agents{HistoryTable::aiAgentEnergy, "agent_id",
                                        CachedStatement::insertAIAgentEnergy,
                                        "insertAIAgentEnergy", "queryAIAgentEnergy",
                                        "ai_agent_energy_hourly"};
    return kind == EnergyHistoryKind::agents ? agents : processes;
}

}  // namespace pelmox
