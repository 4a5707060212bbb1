# Shared compile settings and the wiring for tests and benchmarks.

# Each target compiles its sources in batches (CMake's default, eight files a batch): the heavy
# headers (GoogleTest, JSON, Asio, the standard library) are parsed and their templates generated
# once a batch instead of once a file. Rule: the sources of one target share translation units, so
# names in their anonymous namespaces must differ within the target (a clash fails to compile).
option(PELMOX_UNITY_BUILD "Compile each target's sources in batches" ON)
set(CMAKE_UNITY_BUILD ${PELMOX_UNITY_BUILD})

# lld links the large sanitizer programs in about half the CPU time of the default linker.
find_program(PELMOX_LLD ld.lld)
if(PELMOX_LLD)
    add_link_options(-fuse-ld=lld)
endif()

add_library(pelmox_build_flags INTERFACE)
# The project's version for every program's --version.
configure_file(${PROJECT_SOURCE_DIR}/cmake/PelmoxVersion.h.in ${PROJECT_BINARY_DIR}/generated/PelmoxVersion.h @ONLY)
target_include_directories(pelmox_build_flags INTERFACE ${PROJECT_BINARY_DIR}/generated)
target_compile_options(pelmox_build_flags INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(pelmox_build_flags INTERFACE
    $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>
    ASIO_STANDALONE)
if(PELMOX_SANITIZE)
    target_compile_options(pelmox_build_flags INTERFACE
        -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined,float-cast-overflow)
    target_link_options(pelmox_build_flags INTERFACE -fsanitize=address,undefined,float-cast-overflow)
    # Line tables are all a sanitizer report needs; full debug information costs a tenth of the build.
    target_compile_options(pelmox_build_flags INTERFACE $<$<CONFIG:Debug>:-g1>)
    # No redzones around globals: the compiler makes every string literal of every translation
    # unit a registered global (about three million in a test program), and registering them and
    # scanning them for leaks took half of each test process's start. Heap, stack and
    # use-after-free checks stay.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(pelmox_build_flags INTERFACE --param=asan-globals=0)
    endif()
    # Position-dependent programs: a position-independent one relocates millions of pointers in
    # the sanitizers' data at every start, which made each of the 1,600 test processes start in
    # 0.6 s of CPU instead of 0.35 s.
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
endif()
if(PELMOX_TSAN)
    target_compile_options(pelmox_build_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(pelmox_build_flags INTERFACE -fsanitize=thread)
endif()

# A static library of the project: sources are added by each folder's CMakeLists.
function(pelmox_library name)
    add_library(${name} STATIC)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC pelmox_build_flags)
endfunction()

# What every test runs with; the programs a test starts inherit it.
set(PELMOX_TEST_ENVIRONMENT
    "PELMOX_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}"
    "ASAN_OPTIONS=detect_leaks=1"
    "UBSAN_OPTIONS=print_stacktrace=1"
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-suppressions.txt")

# gtest_discover_tests splits a list-valued property into separate arguments, so only the first
# variable would arrive. The environment is set instead by a file ctest reads after the discovered
# tests, from the list of names discovery leaves in <target>_TESTS.
function(pelmox_set_discovered_test_environment target)
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
    file(WRITE "${file}"
        "if(${target}_TESTS)\n"
        "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${PELMOX_TEST_ENVIRONMENT}]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# pelmox_add_test(<target> SOURCES <files...> LIBS <libs...>)
function(pelmox_add_test target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} pelmox_test_support GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
    pelmox_set_discovered_test_environment(${target})
endfunction()

# pelmox_add_script_test(<name> COMMAND <command...>): a test that is not a GoogleTest program.
function(pelmox_add_script_test name)
    cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${PELMOX_TEST_ENVIRONMENT}")
endfunction()

# pelmox_add_benchmark(<target> SOURCES <files...> LIBS <libs...>)
function(pelmox_add_benchmark target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
