# What `make install` (cmake --install) puts in place: the programs, the desktop entry and the
# application's icon, the documentation, and for a system install the helper daemon's systemd
# unit. The files that name installed paths are written at install time, so that a prefix given
# then (cmake --install --prefix) is the one they name. Each install also leaves the list of what
# it put there, relative to the prefix, in PREFIX/share/pelmox/install-manifest.txt (below
# DESTDIR when staged): `make uninstall` (cmake/uninstall.cmake) removes what that list names,
# so it undoes the last install into that place and nothing else.
include(GNUInstallDirs)

set(PELMOX_INSTALL_SYSTEM_UNIT "auto" CACHE STRING
    "Install the helper daemon's systemd unit: ON, OFF or auto (not for a prefix in the home folder)")
set(PELMOX_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING "Where the helper's unit goes, relative to the prefix")
# Relative to the prefix; cmake/uninstall.cmake reads it there.
set(PELMOX_INSTALL_MANIFEST "${CMAKE_INSTALL_DATAROOTDIR}/pelmox/install-manifest.txt")

# Every program the application looks for beside itself: the helper daemon, the MCP bridge
# that the assistants' configuration names and the log tool of the diagnostic report; and the
# probe, with which a person looks at (and approves the helper on) the simulated Mac.
set(programs PelmoxHelper pelmox-mcp pelmox-log pelmox-probe)
if(PELMOX_BUILD_UI)
    list(PREPEND programs Pelmox)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES README.md docs/architecture.md docs/helper-protocol.md docs/mcp-endpoint.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pelmox)
if(PELMOX_BUILD_UI)
    install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons)
endif()

set(withDesktopEntry OFF)
if(PELMOX_BUILD_UI)
    set(withDesktopEntry ON)
endif()
install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(PELMOX_FULL_BINDIR \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
    set(PELMOX_FULL_DOCDIR \"\${prefix}/${CMAKE_INSTALL_DATAROOTDIR}/doc/pelmox\")
    # Written straight into place (below DESTDIR, as file(INSTALL) does) and listed in the
    # manifest as file(INSTALL) lists its files, without DESTDIR: nothing is left in the build
    # tree, so installs into several prefixes never meet.
    macro(pelmox_install_configured name folder)
        set(installed \"\${prefix}/\${folder}/\${name}\")
        message(STATUS \"Installing: \$ENV{DESTDIR}\${installed}\")
        configure_file(\"${PROJECT_SOURCE_DIR}/data/\${name}.in\" \"\$ENV{DESTDIR}\${installed}\" @ONLY)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${installed}\")
    endmacro()
    pelmox_install_configured(helper.json.example \"${CMAKE_INSTALL_DATAROOTDIR}/doc/pelmox\")
    if(\"${withDesktopEntry}\" STREQUAL \"ON\")
        pelmox_install_configured(com.pelmox.app.desktop \"${CMAKE_INSTALL_DATAROOTDIR}/applications\")
    endif()
    # The helper's unit belongs to a system install: a prefix in the home folder gets none.
    set(unit \"${PELMOX_INSTALL_SYSTEM_UNIT}\")
    if(unit STREQUAL \"auto\")
        set(unit ON)
        set(home \"\$ENV{HOME}\")
        if(NOT home STREQUAL \"\" AND NOT home STREQUAL \"/\")
            cmake_path(IS_PREFIX home \"\${prefix}\" NORMALIZE inHome)
            if(inHome)
                set(unit OFF)
            endif()
        endif()
    endif()
    if(unit)
        pelmox_install_configured(pelmox-helper.service \"${PELMOX_SYSTEMD_UNIT_DIR}\")
    endif()
")

# Last of all: the list of this install, written into the place it installed to. The entries of
# CMAKE_INSTALL_MANIFEST_FILES carry the prefix but never DESTDIR; each is kept relative to the
# prefix, so the list names the same files whether the place is staged or not.
install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(manifest \"${PELMOX_INSTALL_MANIFEST}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${prefix}/\${manifest}\")
    set(entries \"\")
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        cmake_path(IS_PREFIX prefix \"\${file}\" NORMALIZE inside)
        if(NOT inside)
            message(FATAL_ERROR \"\${file} lies outside the install prefix \${prefix}\")
        endif()
        cmake_path(RELATIVE_PATH file BASE_DIRECTORY \"\${prefix}\" OUTPUT_VARIABLE relative)
        string(APPEND entries \"\${relative}\\n\")
    endforeach()
    message(STATUS \"Installing: \$ENV{DESTDIR}\${prefix}/\${manifest}\")
    file(WRITE \"\$ENV{DESTDIR}\${prefix}/\${manifest}\" \"\${entries}\")
")
