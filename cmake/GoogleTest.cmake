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

# A test NAME_full_disk that runs the *DiskFull* tests of the GoogleTest
# program NAME on a small volume that tests/support/small_volume_run.sh mounts
# for them (as root; skipped otherwise), under Wine for the Windows build.
function(tesselk_add_full_disk_test name)
  add_test(NAME ${name}_full_disk
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/small_volume_run.sh $<TARGET_FILE:${name}>
      ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(${name}_full_disk PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endfunction()
