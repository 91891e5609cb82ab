# Cross-compiles for 64-bit Windows with Debian's MinGW-w64. The product is
# the 32-bit program (mingw-i686.cmake); this build exists so that the
# Windows tests can run under 64-bit Wine on a machine whose kernel cannot
# start 32-bit processes. TESSELK_MINGW_THREADS as there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

if(NOT DEFINED TESSELK_MINGW_THREADS)
  set(TESSELK_MINGW_THREADS posix)
endif()
set(TESSELK_MINGW_THREADS "${TESSELK_MINGW_THREADS}" CACHE STRING "MinGW-w64 thread model: posix or win32")

set(_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_prefix}-gcc-${TESSELK_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${_prefix}-g++-${TESSELK_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${_prefix}-windres)
set(CMAKE_AR ${_prefix}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_prefix}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test executables run under Wine through our wrapper, which starts a 64-bit
# program with 64-bit Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
