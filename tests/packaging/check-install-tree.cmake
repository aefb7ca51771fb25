# Installs the build into an empty DESTDIR with prefix /usr and fails unless
# exactly the expected files land there: nothing missing, nothing extra
# (a test program or a static library would show up here).
# Usage: cmake -DBUILD_DIR= -DCONFIG= -DDESTDIR= -DAPP_ID= -P check-install-tree.cmake

foreach(_input IN ITEMS BUILD_DIR DESTDIR APP_ID)
    if("${${_input}}" STREQUAL "")
        message(FATAL_ERROR "${_input} is not set")
    endif()
endforeach()

set(expected
    usr/bin/ruvodavedor
    usr/share/applications/${APP_ID}.desktop
    usr/share/doc/ruvodavedor/changelog.gz
    usr/share/doc/ruvodavedor/copyright
    usr/share/icons/hicolor/16x16/apps/${APP_ID}.png
    usr/share/icons/hicolor/32x32/apps/${APP_ID}.png
    usr/share/icons/hicolor/48x48/apps/${APP_ID}.png
    usr/share/icons/hicolor/64x64/apps/${APP_ID}.png
    usr/share/icons/hicolor/128x128/apps/${APP_ID}.png
    usr/share/icons/hicolor/256x256/apps/${APP_ID}.png
    usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg
    usr/share/man/man1/ruvodavedor.1.gz
    usr/share/metainfo/${APP_ID}.metainfo.xml
)

file(REMOVE_RECURSE "${DESTDIR}")
set(ENV{DESTDIR} "${DESTDIR}")
set(_config "")
if(CONFIG)
    set(_config --config "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr ${_config}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${DESTDIR}" "${DESTDIR}/*")
set(missing ${expected})
if(installed)
    list(REMOVE_ITEM missing ${installed})
endif()
set(extra ${installed})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
    list(JOIN missing "\n  " missing)
    list(JOIN extra "\n  " extra)
    message(FATAL_ERROR "The install tree differs from the expected one.\n"
        "Missing:\n  ${missing}\nUnexpected:\n  ${extra}")
endif()
