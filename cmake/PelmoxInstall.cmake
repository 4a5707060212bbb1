# What `make install` (cmake --install) puts in place: the programs, the desktop entry and the
# application's icon, the documentation, and for a system install the helper daemon's systemd
# unit. `make uninstall` removes what the install manifest lists.
include(GNUInstallDirs)

# The helper's unit belongs to a system install; a prefix in the home folder gets none.
set(PELMOX_INSTALL_SYSTEM_UNIT "auto" CACHE STRING "Install the helper daemon's systemd unit: ON, OFF or auto (not for a prefix in the home folder)")
set(PELMOX_SYSTEMD_UNIT_DIR "${CMAKE_INSTALL_LIBDIR}/systemd/system" CACHE STRING "Where the helper's unit goes, relative to the prefix")
if(PELMOX_INSTALL_SYSTEM_UNIT STREQUAL "auto")
    set(installSystemUnit ON)
    set(home "$ENV{HOME}")
    if(NOT home STREQUAL "" AND NOT home STREQUAL "/")
        cmake_path(IS_PREFIX home "${CMAKE_INSTALL_PREFIX}" NORMALIZE inHome)
        if(inHome)
            set(installSystemUnit OFF)
        endif()
    endif()
else()
    set(installSystemUnit ${PELMOX_INSTALL_SYSTEM_UNIT})
endif()

# Every program the application looks for beside itself: the helper daemon, the MCP bridge
# that the assistants' configuration names and the log tool of the diagnostic report.
set(programs PelmoxHelper pelmox-mcp pelmox-log)
if(PELMOX_BUILD_UI)
    list(PREPEND programs Pelmox)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(PELMOX_FULL_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}")
set(PELMOX_FULL_DOCDIR "${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/pelmox")
set(generated "${PROJECT_BINARY_DIR}/data")
configure_file(data/com.pelmox.app.desktop.in "${generated}/com.pelmox.app.desktop" @ONLY)
configure_file(data/helper.json.example.in "${generated}/helper.json.example" @ONLY)
configure_file(data/pelmox-helper.service.in "${generated}/pelmox-helper.service" @ONLY)

if(PELMOX_BUILD_UI)
    install(FILES "${generated}/com.pelmox.app.desktop" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
    install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons)
endif()
install(FILES README.md docs/architecture.md docs/helper-protocol.md docs/mcp-endpoint.md
              "${generated}/helper.json.example"
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pelmox)
if(installSystemUnit)
    install(FILES "${generated}/pelmox-helper.service" DESTINATION ${PELMOX_SYSTEMD_UNIT_DIR})
endif()
