# The program's Windows version resource and icon.  Include it from the
# directory that builds the executable: it configures the .rc into that
# directory's binary dir and leaves behind
#   RUVODAVEDOR_RC_FILE    the configured .rc (add it to the sources on WIN32)
#   RUVODAVEDOR_ICON_QRC   the Qt resource file with the window icon images
#   RUVODAVEDOR_ICON_FILE  the .ico the .rc embeds
#   RUVODAVEDOR_ICON_DIR   the folder holding the icon images and the .svg
# as internal cache entries, so the tests see them from their own directory.

include_guard(GLOBAL)

include("${CMAKE_CURRENT_LIST_DIR}/../window/common/Form1Text.cmake")

if(PROJECT_VERSION STREQUAL "")
    message(FATAL_ERROR "WindowIdentity.cmake needs project() to set a VERSION")
endif()

# FILEVERSION wants four integers, while the version is written "1.00" so
# the minor number comes through as the string "00".  math() reads it as a
# decimal number, so "08" stays eight.
set(_ruvodavedor_rc_numbers "")
foreach(_field IN ITEMS MAJOR MINOR PATCH TWEAK)
    set(_value "${PROJECT_VERSION_${_field}}")
    if(_value STREQUAL "")
        set(_value 0)
    endif()
    math(EXPR _value "${_value}")
    if(_value GREATER 65535)
        message(FATAL_ERROR
            "The ${_field} number of version ${PROJECT_VERSION} does not fit the 16 bits "
            "a Windows FILEVERSION field holds")
    endif()
    list(APPEND _ruvodavedor_rc_numbers ${_value})
endforeach()
list(JOIN _ruvodavedor_rc_numbers "," RUVODAVEDOR_RC_VERSION)
unset(_ruvodavedor_rc_numbers)
unset(_field)
unset(_value)

# Absolute, because the .rc is compiled from the binary dir; CMake paths
# already use forward slashes, which every resource compiler accepts.
cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_LIST_DIR NORMALIZE OUTPUT_VARIABLE _ruvodavedor_cmake_dir)
cmake_path(GET _ruvodavedor_cmake_dir PARENT_PATH _ruvodavedor_root)
set(RUVODAVEDOR_ICON_DIR "${_ruvodavedor_root}/window/common/icons" CACHE INTERNAL
    "Icon images, .ico and .svg of the program")
set(RUVODAVEDOR_ICON_FILE "${RUVODAVEDOR_ICON_DIR}/ruvodavedor.ico" CACHE INTERNAL
    "Icon the Windows resource embeds")
set(RUVODAVEDOR_ICON_QRC "${RUVODAVEDOR_ICON_DIR}/icons.qrc" CACHE INTERNAL
    "Qt resource file with the window icon")

configure_file("${_ruvodavedor_root}/window/common/ruvodavedor.rc.in"
    "${CMAKE_CURRENT_BINARY_DIR}/ruvodavedor.rc" @ONLY)
set(RUVODAVEDOR_RC_FILE "${CMAKE_CURRENT_BINARY_DIR}/ruvodavedor.rc" CACHE INTERNAL
    "Configured Windows version resource")
unset(_ruvodavedor_cmake_dir)
unset(_ruvodavedor_root)

# The resource compiler reads the .ico behind CMake's back; without this a
# redrawn icon would not rebuild the resource.
set_source_files_properties("${RUVODAVEDOR_RC_FILE}" PROPERTIES
    OBJECT_DEPENDS "${RUVODAVEDOR_ICON_FILE}")
