# Runs the sensor verbs of `pelmox-probe` on a fresh simulated Mac, then engages the
# charge-inhibit key in its SMC store by hand and expects the snapshot to show the hold.
# Inputs: PROBE (the program), SIM_DIR (a directory this test owns).

include(${CMAKE_CURRENT_LIST_DIR}/../Support/ProbeScript.cmake)

file(REMOVE_RECURSE ${SIM_DIR})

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

# The helper's charge inhibit, as it would land in the store.
file(READ ${SIM_DIR}/smc.json store)
string(JSON store SET "${store}" keys CHTE bytes "\"01000000\"")
file(WRITE ${SIM_DIR}/smc.json "${store}")
run_probe(snapshot held)
expect("${held}" chargeLimitHold phase case)
expect("${held}" OFF snapshot isCharging)
expect("${held}" ON snapshot externalConnected)

file(REMOVE_RECURSE ${SIM_DIR})
