# What `cmake --install` puts where: the executable and, on freedesktop
# systems, what makes it a desktop program there (menu entry, icon theme
# images, AppStream data, manual page) and the copyright and changelog files a
# Debian package carries.  Include it from the top CMakeLists.txt after
# window/ and before tests/; it leaves behind, for Packaging.cmake,
#   RUVODAVEDOR_DEVELOPER   who makes the program
#   RUVODAVEDOR_MAINTAINER  "name <address>" of whoever answers for it
# Files that show the version or the application id are configured from the
# templates in packaging/, so both stay written once, in the top CMakeLists.txt.

include_guard(GLOBAL)

include(GNUInstallDirs)

if(NOT TARGET ruvodavedor)
    return()
endif()
if(NOT RUVODAVEDOR_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_-]*)+$")
    message(FATAL_ERROR "RUVODAVEDOR_APP_ID must be a reverse-DNS name, not '${RUVODAVEDOR_APP_ID}'")
endif()

if(WIN32)
    # One folder to unzip anywhere: the program, its licence and a read-me.
    configure_file("${PROJECT_SOURCE_DIR}/packaging/README.txt.in"
        "${PROJECT_BINARY_DIR}/packaging/README.txt" @ONLY NEWLINE_STYLE CRLF)
    install(TARGETS ruvodavedor RUNTIME DESTINATION .)
    install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_BINARY_DIR}/packaging/README.txt"
        DESTINATION .)
    return()
endif()

install(TARGETS ruvodavedor RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

if(NOT UNIX OR APPLE)
    return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/WindowIdentity.cmake")

# A stripped install (cpack, `cmake --install --strip`) also drops the
# compilers' version notes, as Debian's own packages do.
if(CMAKE_STRIP)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:ruvodavedor>\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endif()

# The day PROJECT_VERSION came out; move it on together with the version.
set(RUVODAVEDOR_RELEASE_DATE 2026-12-12)
set(RUVODAVEDOR_DEVELOPER "ruvodavedor developers")
set(RUVODAVEDOR_MAINTAINER "${RUVODAVEDOR_DEVELOPER} <ruvodavedor@example.invalid>")

# Debian's changelog dates are RFC 2822 ones, weekday included; Sakamoto's
# rule gives the weekday without needing a date command that parses dates.
function(_ruvodavedor_rfc2822_date iso_date out_var)
    if(NOT iso_date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        message(FATAL_ERROR "Release date '${iso_date}' is not written YYYY-MM-DD")
    endif()
    set(day_text "${CMAKE_MATCH_3}")
    math(EXPR year "${CMAKE_MATCH_1}")
    math(EXPR month "${CMAKE_MATCH_2}")
    math(EXPR day "${CMAKE_MATCH_3}")
    set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
    math(EXPR index "${month} - 1")
    list(GET month_offsets ${index} offset)
    list(GET month_names ${index} month_name)
    set(y ${year})
    if(month LESS 3)
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
    list(GET weekday_names ${weekday} weekday_name)
    set(${out_var} "${weekday_name}, ${day_text} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()
_ruvodavedor_rfc2822_date("${RUVODAVEDOR_RELEASE_DATE}" RUVODAVEDOR_RELEASE_TIMESTAMP)

# The copyright file quotes LICENSE, so the licence text lives in one place.
set(_ruvodavedor_license "${PROJECT_SOURCE_DIR}/LICENSE")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_ruvodavedor_license}")
file(READ "${_ruvodavedor_license}" _ruvodavedor_text)
if(NOT _ruvodavedor_text MATCHES "Copyright \\(c\\) ([^\n]+)\n+(Permission.*[^\n])\n*$")
    message(FATAL_ERROR "LICENSE does not hold the MIT licence with one copyright line")
endif()
set(RUVODAVEDOR_COPYRIGHT "${CMAKE_MATCH_1}")
# Continuation lines of a Debian copyright field start with a space, and an
# empty line is written " .".
string(REPLACE "\n\n" "\n.\n" _ruvodavedor_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " RUVODAVEDOR_LICENSE_TEXT " ${_ruvodavedor_text}")
unset(_ruvodavedor_text)
unset(_ruvodavedor_license)

set(_ruvodavedor_out "${PROJECT_BINARY_DIR}/packaging")
set(_ruvodavedor_templates "${PROJECT_SOURCE_DIR}/packaging")
set(_ruvodavedor_desktop "${_ruvodavedor_out}/${RUVODAVEDOR_APP_ID}.desktop")
set(_ruvodavedor_metainfo "${_ruvodavedor_out}/${RUVODAVEDOR_APP_ID}.metainfo.xml")
configure_file("${_ruvodavedor_templates}/ruvodavedor.desktop.in" "${_ruvodavedor_desktop}" @ONLY)
configure_file("${_ruvodavedor_templates}/ruvodavedor.metainfo.xml.in" "${_ruvodavedor_metainfo}" @ONLY)
configure_file("${_ruvodavedor_templates}/ruvodavedor.1.in" "${_ruvodavedor_out}/ruvodavedor.1" @ONLY)
configure_file("${_ruvodavedor_templates}/changelog.in" "${_ruvodavedor_out}/changelog" @ONLY)
configure_file("${_ruvodavedor_templates}/copyright.in" "${_ruvodavedor_out}/copyright" @ONLY)

# Debian ships manual pages and changelogs compressed; -n keeps the name and
# time out of the header, so the same sources give the same bytes.
find_program(RUVODAVEDOR_GZIP gzip REQUIRED)
execute_process(COMMAND "${RUVODAVEDOR_GZIP}" -9nkf
        "${_ruvodavedor_out}/ruvodavedor.1" "${_ruvodavedor_out}/changelog"
    COMMAND_ERROR_IS_FATAL ANY)

install(FILES "${_ruvodavedor_desktop}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_ruvodavedor_metainfo}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(_size IN ITEMS 16 32 48 64 128 256)
    install(FILES "${RUVODAVEDOR_ICON_DIR}/ruvodavedor-${_size}.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps"
        RENAME "${RUVODAVEDOR_APP_ID}.png")
endforeach()
unset(_size)
install(FILES "${RUVODAVEDOR_ICON_DIR}/ruvodavedor.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
    RENAME "${RUVODAVEDOR_APP_ID}.svg")
install(FILES "${_ruvodavedor_out}/ruvodavedor.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${_ruvodavedor_out}/copyright" "${_ruvodavedor_out}/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}")

unset(_ruvodavedor_out)
unset(_ruvodavedor_templates)
unset(_ruvodavedor_desktop)
unset(_ruvodavedor_metainfo)
