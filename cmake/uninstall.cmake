# Removes what the last install into one place put there, as that install's own list names it
# (PREFIX/share/pelmox/install-manifest.txt, written by cmake/PelmoxInstall.cmake):
#   cmake -DPREFIX=<prefix> [-DDESTDIR=<staging folder>] -P cmake/uninstall.cmake
# DESTDIR, when not given, comes from the environment as for cmake --install. Every entry of the
# list is a path relative to the prefix; one that would lead out of it is refused, so nothing
# outside DESTDIR/PREFIX is ever removed. Files the list does not name stay.
if(NOT DEFINED PREFIX OR NOT IS_ABSOLUTE "${PREFIX}")
    message(FATAL_ERROR "usage: cmake -DPREFIX=<absolute prefix> [-DDESTDIR=<staging folder>] -P uninstall.cmake")
endif()
if(NOT DEFINED DESTDIR)
    set(DESTDIR "$ENV{DESTDIR}")
endif()
set(place "${DESTDIR}${PREFIX}")
cmake_path(NORMAL_PATH place)
set(manifest "${place}/share/pelmox/install-manifest.txt")
if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "Nothing to uninstall in ${place}: ${manifest} is missing (make install writes it).")
endif()

file(STRINGS "${manifest}" entries)
set(files "")
foreach(entry IN LISTS entries)
    if(entry STREQUAL "")
        continue()
    endif()
    cmake_path(IS_ABSOLUTE entry absolute)
    cmake_path(NORMAL_PATH entry OUTPUT_VARIABLE normal)
    if(absolute OR normal MATCHES "^\\.\\.(/|$)")
        message(FATAL_ERROR "${manifest} names ${entry}, which lies outside ${place}; nothing was removed.")
    endif()
    list(APPEND files "${place}/${normal}")
endforeach()

# The list itself goes last, so an uninstall that stops half-way can be run again.
set(folders "")
foreach(file IN LISTS files manifest)
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        file(REMOVE "${file}")
        message(STATUS "Removed ${file}")
        cmake_path(GET file PARENT_PATH folder)
        list(APPEND folders "${folder}")
    endif()
endforeach()
# Folders of our own that the install made and that are empty now.
list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
    cmake_path(GET folder FILENAME name)
    file(GLOB left "${folder}/*")
    if(name STREQUAL "pelmox" AND NOT left)
        file(REMOVE_RECURSE "${folder}")
    endif()
endforeach()
