# Runs the sensor verbs of `pelmox-probe` on a fresh simulated Mac, then engages the
# charge-inhibit key in its SMC store by hand and expects the snapshot to show the hold.
# Inputs: PROBE (the program), SIM_DIR (a directory this test owns).

include(${CMAKE_CURRENT_LIST_DIR}/../Support/ProbeScript.cmake)

# The probe reads a simulated Mac in a folder that exists; an empty one starts fresh.
file(REMOVE_RECURSE ${SIM_DIR})
file(MAKE_DIRECTORY ${SIM_DIR})

run_probe(components components)
expect("${components}" ON available)
expect("${components}" measured quality)
expect_positive("${components}" sample pcpuWatts)
expect_positive("${components}" sample gpuWatts)

run_probe(rails rails)
expect("${rails}" ON available)
expect("${rails}" 14.0 rails systemTotalWatts)
expect_positive("${rails}" rails dcInWatts)
expect_positive("${rails}" rails batteryWatts)

run_probe(thermal thermal)
expect("${thermal}" Nominal displayText)

run_probe(health health)
expect("${health}" 97 maxCapacityPercent)

# Reading never created the key store; write the helper's charge inhibit as it would land there.
if(EXISTS ${SIM_DIR}/smc.json)
    message(FATAL_ERROR "a reader created the SMC key store")
endif()
file(WRITE ${SIM_DIR}/smc.json [=[{"formatVersion": 1, "keys": {"CHTE": {"type": "ui32", "bytes": "01000000", "writable": true, "ignoresWrites": false}}}]=])
run_probe(snapshot held)
expect("${held}" chargeLimitHold phase case)
expect("${held}" OFF snapshot isCharging)
expect("${held}" ON snapshot externalConnected)

file(REMOVE_RECURSE ${SIM_DIR})
