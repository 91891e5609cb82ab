# GoogleTest is built from the sources of Debian's googletest package.
set(TESSELK_GOOGLETEST_DIR /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
if(WIN32)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
add_subdirectory(${TESSELK_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)

# Adds a GoogleTest executable as one CTest test: under Wine every start costs
# a second or more, so cases are not split into separate processes.
function(tesselk_add_gtest name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE gtest gtest_main tesselk_test_raise tesselk_build_flags)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
endfunction()
