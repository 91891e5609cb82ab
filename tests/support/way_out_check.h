// After the way-out list of a raised error has run, nothing of ours may be
// left open or present: the program never unwinds, so a file that no step
// closes stays open there while the error box is up. The tests' raise
// checks it before it throws, and a GoogleTest test fails with what was
// left (way_out_check.cpp); files the test itself holds open meanwhile are
// left out of it.
#pragma once

#include <string>
#include <vector>

class ByteFile;

// What of ours is open or present now: the names of open ByteFiles and the
// working copy, less what the test holds.
std::vector<std::string> LeftOpenNow();

// Every file of ours open while this lives, and the working copy if one is
// made, is the test's own: a fixture that holds files open across a step
// that raises makes one once it has opened them.
class HeldByTest {
 public:
  HeldByTest();
  // Only this file, open or not, for a fixture's member that the test opens
  // and closes as it goes.
  explicit HeldByTest(const ByteFile& file);
  // Every file of ours that is open, for as long as this lives: for the
  // tests of the file itself, and for mkpatch's commands run in-process,
  // which catch a raised error and close their own files on their way to
  // the tool's exit (the tool's binding checks nothing).
  enum class Every { File };
  explicit HeldByTest(Every);
  ~HeldByTest();
  HeldByTest(const HeldByTest&) = delete;
  HeldByTest& operator=(const HeldByTest&) = delete;

 private:
  std::vector<const void*> files_;
  bool workingCopy_ = false;
  bool everyFile_ = false;
};
