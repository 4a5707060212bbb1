# Runs `pelmox-probe snapshot` on a fresh simulated Mac (expects charging), detaches the adapter
# by editing the machine file, and runs it again (expects draining).
# Inputs: PROBE (the program), SIM_DIR (a directory this test owns).

include(${CMAKE_CURRENT_LIST_DIR}/../Support/ProbeScript.cmake)

# The probe reads a simulated Mac in a folder that exists; an empty one starts fresh.
file(REMOVE_RECURSE ${SIM_DIR})
file(MAKE_DIRECTORY ${SIM_DIR})

run_probe(snapshot first)
expect("${first}" charging phase case)
expect("${first}" ON snapshot isCharging)
expect("${first}" ON snapshot externalConnected)
expect("${first}" 96 snapshot adapterWatts)
expect("${first}" "USB-C PD" snapshot connectionType)
expect("${first}" registry source)
string(JSON amperage GET "${first}" snapshot instantAmperage_mA)
if(NOT amperage GREATER 0)
    message(FATAL_ERROR "charging current should be positive, got ${amperage}")
endif()
if(NOT EXISTS ${SIM_DIR}/machine.json)
    message(FATAL_ERROR "the fresh simulated Mac wrote no machine file")
endif()

file(READ ${SIM_DIR}/machine.json machine)
string(JSON machine SET "${machine}" adapter connected false)
file(WRITE ${SIM_DIR}/machine.json "${machine}")

run_probe(snapshot second)
expect("${second}" draining phase case)
expect("${second}" OFF snapshot externalConnected)
expect("${second}" OFF snapshot isCharging)
string(JSON adapter TYPE "${second}" snapshot adapterWatts)
if(NOT adapter STREQUAL "NULL")
    message(FATAL_ERROR "a detached adapter should have no wattage, got ${adapter}")
endif()
string(JSON amperage GET "${second}" snapshot instantAmperage_mA)
if(NOT amperage LESS 0)
    message(FATAL_ERROR "draining current should be negative, got ${amperage}")
endif()

file(REMOVE_RECURSE ${SIM_DIR})
