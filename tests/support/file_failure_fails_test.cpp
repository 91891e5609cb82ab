/*
 * Records a reported file failure as a non-fatal gtest failure, so the test goes on.
 */
#include <gtest/gtest.h>

#include "test_files.h"

void ReportFileFailure(const std::string& what) {
  ADD_FAILURE() << what;
}
