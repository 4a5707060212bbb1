# Runs `pelmox-probe helper` through enable (awaiting approval), approve, enable (connected to
# the development daemon it starts) and disable, for a user of its own.
# Input: PROBE (the program). The user's folders lie in a new folder under the system's temporary
# folder, not in the build tree: the daemon's socket lies in them, and a socket path holds at
# most 107 bytes wherever the checkout is.

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
    set(temporary "$ENV{TMPDIR}")
else()
    set(temporary /tmp)
endif()
string(RANDOM LENGTH 10 suffix)
set(ROOT "${temporary}/pelmox-probe-${suffix}")
while(EXISTS "${ROOT}")
    string(RANDOM LENGTH 10 suffix)
    set(ROOT "${temporary}/pelmox-probe-${suffix}")
endwhile()
file(MAKE_DIRECTORY ${ROOT} ${ROOT}/sim-probe)

# A failure leaves no daemon behind, and no folder.
function(fail message)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env HOME=${ROOT} XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_STATE_HOME=
                XDG_RUNTIME_DIR=${ROOT}/run PELMOX_SIM_DIR=${ROOT}/sim PELMOX_ALLOW_DEV_HELPER=1
                ${PROBE} helper disable
        OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
    file(REMOVE_RECURSE ${ROOT})
    message(FATAL_ERROR "${message}")
endfunction()

function(run_helper verb out_var)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env HOME=${ROOT} XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_STATE_HOME=
                XDG_RUNTIME_DIR=${ROOT}/run PELMOX_SIM_DIR=${ROOT}/sim PELMOX_ALLOW_DEV_HELPER=1
                ${PROBE} helper ${verb}
        OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
    if(NOT status EQUAL 0)
        fail("pelmox-probe helper ${verb} failed (${status}): ${output} ${errors}")
    endif()
    set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

function(expect_line output line)
    string(FIND "${output}" "${line}" at)
    if(at EQUAL -1)
        fail("expected \"${line}\" in:\n${output}")
    endif()
endfunction()

run_helper(enable first)
expect_line("${first}" "rawDaemonStatus: notRegistered -> requiresApproval")
expect_line("${first}" "status: disabled -> requiresApproval")

run_helper(approve approved)
expect_line("${approved}" "registration: requiresApproval -> enabled")

# The daemon it starts reads and writes the simulated Mac named on the command line.
run_helper("enable;--sim-dir;${ROOT}/sim-probe" second)
expect_line("${second}" "status: disabled -> enabled")
file(READ ${ROOT}/run/pelmox-helper/helper.json daemon_config)
string(JSON daemon_smc GET "${daemon_config}" simulatedSmcDirectory)
if(NOT daemon_smc STREQUAL "${ROOT}/sim-probe")
    fail("the daemon's controller is ${daemon_smc}, not ${ROOT}/sim-probe")
endif()
expect_line("${second}" "helperState: none -> limit")
run_helper(status running)
expect_line("${running}" "daemon: running, pid")

run_helper(disable third)
expect_line("${third}" "helper disable: done")
run_helper(status after)
expect_line("${after}" "registration: notRegistered")
expect_line("${after}" "daemon: not running")

file(REMOVE_RECURSE ${ROOT})
