# The test support that does without GoogleTest, as full paths: the tests'
# library and the fuzz targets (which compile it with their own flags) both
# take it from here.
set(TESSELK_TEST_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TESSELK_TEST_SUPPORT_SOURCES bytes.cpp pair_blocks.cpp payload_bytes.cpp pe_stub.cpp
  scripted_window.cpp test_files.cpp)
if(WIN32)
  list(APPEND TESSELK_TEST_SUPPORT_SOURCES test_files_win32.cpp)
else()
  list(APPEND TESSELK_TEST_SUPPORT_SOURCES test_files_posix.cpp)
endif()
list(TRANSFORM TESSELK_TEST_SUPPORT_SOURCES PREPEND ${TESSELK_TEST_SUPPORT_DIR}/)
