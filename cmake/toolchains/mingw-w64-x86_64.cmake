# Cross-compiles the Windows program on Debian with mingw-w64 (the
# g++-mingw-w64-x86-64-posix package); its programs run under Wine.
#   cmake --preset windows   (or: -DCMAKE_TOOLCHAIN_FILE=this file)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_ruvodavedor_triplet x86_64-w64-mingw32)
# The -posix compilers give std::thread and friends; the -win32 ones lack them.
set(CMAKE_C_COMPILER ${_ruvodavedor_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_ruvodavedor_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_ruvodavedor_triplet}-windres)
set(CMAKE_AR ${_ruvodavedor_triplet}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${_ruvodavedor_triplet}-ranlib CACHE FILEPATH "Ranlib")
set(CMAKE_STRIP ${_ruvodavedor_triplet}-strip CACHE FILEPATH "Strip")
set(CMAKE_OBJDUMP ${_ruvodavedor_triplet}-objdump CACHE FILEPATH "Objdump")

# Every program carries its C and C++ runtimes (and winpthread) inside: the
# shipped one needs nothing installed, and the test programs run under Wine
# without a DLL search path.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${_ruvodavedor_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs and gtest_discover_tests() run the .exe files through Wine,
# in a prefix of the build tree's own so the caller's ~/.wine is never touched.
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine-emulator.sh;${CMAKE_BINARY_DIR}/wine")
unset(_ruvodavedor_triplet)
