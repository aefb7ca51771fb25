# A Debian package, or on Windows a zip, of whatever Install.cmake installs,
# made by `cpack` in the build directory (see the "package" and "windows"
# presets).  Include it from the top CMakeLists.txt after Install.cmake.

include_guard(GLOBAL)

if(NOT TARGET ruvodavedor)
    return()
endif()

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
    set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
    set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
    # The files sit at the top of the zip, not in a folder of their own.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    set(CPACK_STRIP_FILES ON)
    include(CPack)
    return()
endif()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${RUVODAVEDOR_DEVELOPER}")
set(CPACK_PACKAGE_CONTACT "${RUVODAVEDOR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[
Copy rows out of a spreadsheet, paste them into the left box of the
KAVRO MERGER window and press Merge: the right box receives the same rows
with the TABs between the cells removed, so each row's cells become one
string and each row stays on its own line.

Every merge is added to the end of what the right box already holds. The
program reads and writes no files, keeps no settings and uses no network.]])
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees only the libraries the executable links.  That is
# enough for X11: its platform plugin ships in libqt6gui6 itself.  The
# Wayland one is a package of its own; without it Qt falls back to Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
