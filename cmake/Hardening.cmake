# The hardening Debian's dpkg-buildflags gives the distribution's own
# programs, applied to every target of the project.  Include it from the top
# CMakeLists.txt before the first add_subdirectory(), so every target sees it.
# It leaves behind
#   RUVODAVEDOR_SANITIZED  true when CMAKE_CXX_FLAGS turn on a sanitizer
#   RUVODAVEDOR_FORTIFIED  a generator expression, 1 in the configurations
#                          this file adds _FORTIFY_SOURCE to, 0 in the others

include_guard(GLOBAL)

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(RUVODAVEDOR_SANITIZED FALSE)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set(RUVODAVEDOR_SANITIZED TRUE)
endif()
set(RUVODAVEDOR_FORTIFIED 0)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

# Qt's libraries are built for position-independent callers, so this is
# needed anyway; check_pie_supported() makes executables link with -pie too.
# Windows executables are relocatable anyway: binutils marks them for ASLR
# (dynamic base, high-entropy addresses) and DEP by default.
if(NOT WIN32)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    check_pie_supported(OUTPUT_VARIABLE _ruvodavedor_pie_output LANGUAGES CXX)
    if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
        message(WARNING "The linker cannot make position-independent executables:\n"
            "${_ruvodavedor_pie_output}")
    endif()
    unset(_ruvodavedor_pie_output)
endif()

set(_ruvodavedor_flags -fstack-protector-strong)
# Windows probes every large stack frame already (___chkstk_ms), has no use
# for the ELF CET notes, and mingw-w64's gcc 12 crashes compiling some
# functions with stack clash probes.
if(NOT WIN32)
    list(APPEND _ruvodavedor_flags -fstack-clash-protection)
    # Intel CET; other processors have no such instructions and gcc rejects it there.
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
        list(APPEND _ruvodavedor_flags -fcf-protection)
    endif()
endif()
foreach(_flag IN LISTS _ruvodavedor_flags)
    string(MAKE_C_IDENTIFIER "RUVODAVEDOR_HAS${_flag}" _variable)
    check_cxx_compiler_flag("${_flag}" ${_variable})
    if(${_variable})
        add_compile_options("${_flag}")
    endif()
endforeach()
unset(_ruvodavedor_flags)
unset(_flag)
unset(_variable)

# mingw-w64 keeps the stack protector's guard and the checked functions of
# _FORTIFY_SOURCE in libssp, which the compiler driver adds only when the
# flag is on the link line as well.
if(MINGW AND RUVODAVEDOR_HAS_fstack_protector_strong)
    add_link_options(-fstack-protector-strong)
endif()

# _FORTIFY_SOURCE does nothing without optimisation, and gcc warns about
# that, which CI turns into an error.  AddressSanitizer must see the plain
# libc calls it intercepts, not their checked variants.  A definition the
# caller already put into the flags (dpkg-buildflags does) wins.
if(NOT RUVODAVEDOR_SANITIZED AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    set(RUVODAVEDOR_FORTIFIED "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
    add_compile_definitions("$<${RUVODAVEDOR_FORTIFIED}:_FORTIFY_SOURCE=2>")
endif()

# Full RELRO: the dynamic linker resolves every symbol at start-up and then
# makes the relocated data read-only.  Only ELF linkers know these options.
if(UNIX AND NOT APPLE)
    check_linker_flag(CXX "LINKER:-z,relro,-z,now" RUVODAVEDOR_HAS_FULL_RELRO)
    if(RUVODAVEDOR_HAS_FULL_RELRO)
        add_link_options("LINKER:-z,relro,-z,now")
    endif()
endif()
