# Shared by the ctest scripts that drive `pelmox-probe` on a simulated Mac of their own.
# Inputs of every such script: PROBE (the program), SIM_DIR (a directory the test owns).

# Runs `pelmox-probe <verb>` and stores its JSON output in `out_var`; fails the test on an error.
function(run_probe verb out_var)
    execute_process(COMMAND ${PROBE} ${verb} --sim-dir ${SIM_DIR}
        OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "pelmox-probe ${verb} failed (${status}): ${errors}")
    endif()
    set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# The member at the path after `expected` must read `expected`.
function(expect json expected)
    string(JSON actual GET "${json}" ${ARGN})
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${ARGN}: expected ${expected}, got ${actual}")
    endif()
endfunction()

function(expect_length json expected)
    string(JSON actual LENGTH "${json}" ${ARGN})
    if(NOT actual EQUAL expected)
        message(FATAL_ERROR "${ARGN}: expected ${expected} entries, got ${actual}")
    endif()
endfunction()

function(expect_positive json)
    string(JSON actual GET "${json}" ${ARGN})
    if(NOT actual GREATER 0)
        message(FATAL_ERROR "${ARGN}: expected a positive number, got ${actual}")
    endif()
endfunction()
