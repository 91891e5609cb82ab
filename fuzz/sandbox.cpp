/*
 * Gives a fuzz target one scratch folder to fill, run against and compare. The target clears it,
 * writes its inputs and takes a picture; after the run it takes another, and CheckSamePicture ends
 * the process when the two differ. Failures here end in Fail, which aborts, or in a filesystem
 * exception.
 */
#include "sandbox.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Lets Clear remove what a target made read-only.
void MakeWritable(const fs::path& folder) {
  std::error_code ignored;
  // The folder itself comes first: without rights on it the walk below could not list it.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
}

}  // namespace

Sandbox::Sandbox(std::string_view purpose) {
  const char* const base = std::getenv("TESSELK_FUZZ_SANDBOX");
  // The process id keeps parallel runs apart; an empty variable counts as unset.
  const fs::path folder = fs::path(base != nullptr && *base != '\0' ? base : "/dev/shm") /
                          ("tesselk-" + std::string(purpose) + "-" + std::to_string(getpid()));
  // An ended process with the same id may have left its folder here.
  fs::remove_all(folder);
  fs::create_directories(folder);
  root_ = folder.string() + "/";
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  MakeWritable(root_);
  fs::remove_all(root_, ignored);
}

std::string Sandbox::Path(std::string_view relative) const {
  return root_ + std::string(relative);
}

void Sandbox::Clear() {
  MakeWritable(root_);
  for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
    fs::remove_all(entry.path());
  }
}

void Sandbox::MakeFolder(std::string_view relative) {
  fs::create_directories(Path(relative));
}

void Sandbox::Write(std::string_view relative, const Bytes& bytes) {
  WriteFile(Path(relative), bytes);
}

Picture Sandbox::Take() const {
  Picture picture;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
    const std::string name = fs::relative(entry.path(), root_).string();
    if (entry.is_directory()) {
      // The slash keeps a folder apart from a file of that name: "tmp/" holds nullopt, while an
      // empty file "tmp" holds zero bytes.
      picture[name + "/"] = std::nullopt;
    } else {
      picture[name] = ReadAll(entry.path().string());
    }
  }
  return picture;
}

Bytes ReadAll(const std::string& path) {
  // Opened at its end, so that tellg gives the size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) Fail("cannot read " + path);
  Bytes bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A read that comes up short sets the fail bit.
  if (!in) Fail("cannot read " + path);
  return bytes;
}

void ReportFileFailure(const std::string& what) {
  Fail(what);
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::abort();
}

void CheckSamePicture(const Picture& expected, const Picture& actual) {
  std::string differences;
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      differences += " missing:" + name;
    } else if (found->second != bytes) {
      differences += " changed:" + name;
    }
  }
  // The first loop cannot see names that only the actual picture has.
  for (const auto& [name, bytes] : actual) {
    if (!expected.contains(name)) differences += " unexpected:" + name;
  }
  if (!differences.empty()) Fail("the files differ from the model:" + differences);
}
