# Cross-compiles for 32-bit Windows with Debian's MinGW-w64.
# TESSELK_MINGW_THREADS picks the compiler variant: "posix" has std::mutex
# (GoogleTest needs it), "win32" links a much smaller program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

if(NOT DEFINED TESSELK_MINGW_THREADS)
  set(TESSELK_MINGW_THREADS posix)
endif()
set(TESSELK_MINGW_THREADS "${TESSELK_MINGW_THREADS}" CACHE STRING "MinGW-w64 thread model: posix or win32")

set(_prefix i686-w64-mingw32)
set(CMAKE_C_COMPILER ${_prefix}-gcc-${TESSELK_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${_prefix}-g++-${TESSELK_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${_prefix}-windres)
set(CMAKE_AR ${_prefix}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_prefix}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test executables run under Wine through our wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
