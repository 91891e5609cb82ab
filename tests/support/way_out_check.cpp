#include "way_out_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "base/raise_by_throwing.h"
#include "host/byte_file.h"
#include "patch/working_copy.h"

namespace {

struct Held {
  std::mutex guard;
  std::vector<const void*> files;  // one entry for each HeldByTest that holds it
  int workingCopy = 0;
  int everyFile = 0;
};

Held& HeldNow() {
  static Held* const held = new Held;
  return *held;
}

void CheckAfterWayOut() {
  // Outside a test (a benchmark, a sample writer) there is nothing to fail.
  if (::testing::UnitTest::GetInstance()->current_test_info() == nullptr) return;
  const std::vector<std::string> left = LeftOpenNow();
  if (left.empty()) return;
  std::string names;
  for (const std::string& name : left) names += "\n  " + name;
  ADD_FAILURE() << "The way out of a raised error left these open, as the program would:" << names;
}

const bool installed = (SetAfterWayOut(&CheckAfterWayOut), true);

}  // namespace

std::vector<std::string> LeftOpenNow() {
  Held& held = HeldNow();
  const std::lock_guard<std::mutex> hold(held.guard);
  std::vector<std::string> left;
  for (const ByteFile* file : LivingByteFiles()) {
    if (!file->IsOpen() || held.everyFile > 0) continue;
    if (std::find(held.files.begin(), held.files.end(), file) != held.files.end()) continue;
    left.push_back(file->BoundName().empty() ? std::string("(a file without a name)")
                                             : std::string(file->BoundName().view()));
  }
  if (WorkingCopyIsMade() && held.workingCopy == 0) {
    left.push_back("the working copy " + std::string(WorkingCopyPath().view()));
  }
  std::sort(left.begin(), left.end());
  return left;
}

HeldByTest::HeldByTest() : workingCopy_(WorkingCopyIsMade()) {
  static_cast<void>(installed);
  for (const ByteFile* file : LivingByteFiles()) {
    if (file->IsOpen()) files_.push_back(file);
  }
  Held& held = HeldNow();
  const std::lock_guard<std::mutex> hold(held.guard);
  held.files.insert(held.files.end(), files_.begin(), files_.end());
  if (workingCopy_) ++held.workingCopy;
}

HeldByTest::HeldByTest(const ByteFile& file) : files_{&file} {
  static_cast<void>(installed);
  Held& held = HeldNow();
  const std::lock_guard<std::mutex> hold(held.guard);
  held.files.push_back(&file);
}

HeldByTest::HeldByTest(Every) : everyFile_(true) {
  static_cast<void>(installed);
  Held& held = HeldNow();
  const std::lock_guard<std::mutex> hold(held.guard);
  ++held.everyFile;
}

HeldByTest::~HeldByTest() {
  Held& held = HeldNow();
  const std::lock_guard<std::mutex> hold(held.guard);
  if (everyFile_) --held.everyFile;
  for (const void* file : files_) {
    held.files.erase(std::find(held.files.begin(), held.files.end(), file));
  }
  if (workingCopy_) --held.workingCopy;
}
