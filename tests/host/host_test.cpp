/*
 * Checks the host functions for whole files, folders, held files, the current directory and the
 * program's own path and number, using real entries in a temporary folder. Each test builds what
 * it needs with the helpers File, Path and MakeFolder, calls the function, then looks at the disk
 * to see what changed and what did not. Tests that alter the current directory or TMPDIR put it
 * back, because both belong to the whole process and later tests would see the change.
 */
#include "host/host.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/byte_file.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

class HostTest : public TempFolderTest {};

TEST_F(HostTest, LoadWholeFileKeepsEveryByte) {
  // The 13 counts the two null characters, which would otherwise end the text early. The line ends
  // and the 0xFF byte would show any translation of text or characters.
  const std::string special("line\r\n\0\0end\n\xff", 13);
  EXPECT_EQ(LoadWholeFile(File("special.bin", special)), special);

  std::string big(100 * 1000 + 7, '\0');
  // The pattern repeats every 251 bytes, which does not divide a power of two, so a block of such
  // a size that was lost, repeated or swapped would show up as wrong bytes.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  EXPECT_EQ(LoadWholeFile(File("big.bin", big)), big);

  EXPECT_EQ(LoadWholeFile(File("empty.bin", "")), "");
  // A missing file and a folder give the same empty text as an empty file, so the result alone
  // does not tell a caller which it was.
  EXPECT_EQ(LoadWholeFile(Path("missing.txt")), "");
  ASSERT_TRUE(MakeFolder(Path("folder")));
  EXPECT_EQ(LoadWholeFile(Path("folder")), "");
}

// Only the first bytes, and only as many as asked for: the read stops at the
// limit whatever the file's length, an endless device included.
TEST_F(HostTest, LoadFileStartReadsNoFurtherThanItsLimit) {
  std::string big(100 * 1000 + 7, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  const std::string file = File("big.bin", big);
  // The limits run from nothing to one byte more than the file's 100007. For that last one substr
  // stops at the end of the text, so the whole file is expected and no failure.
  for (size_t limit :
       {size_t{0}, size_t{1}, size_t{16 * 1024}, size_t{65543}, big.size(), big.size() + 1}) {
    EXPECT_EQ(LoadFileStart(file, limit), big.substr(0, limit)) << limit;
  }
  EXPECT_EQ(LoadFileStart(Path("missing.txt"), 10), "");
#ifdef _WIN32
  const std::string zeros = "Z:\\dev\\zero";  // Wine's view of the Unix root
#else
  const std::string zeros = "/dev/zero";
#endif
  // The device has no end, so a function that read everything first and cut it afterwards would
  // never return.
  EXPECT_EQ(LoadFileStart(zeros, 70000), std::string(70000, '\0'));
}

TEST_F(HostTest, CopyFileReplacingOverwritesWithoutAsking) {
  const std::string source = File("source.bin", std::string("new\0bytes", 9));
  // The target is longer than the 9 bytes copied over it, so a copy that did not cut it off would
  // leave a visible tail.
  const std::string target = File("target.bin", "an older and longer content");
  EXPECT_TRUE(CopyFileReplacing(source, target));
  EXPECT_EQ(ReadText(target), std::string("new\0bytes", 9));
  EXPECT_EQ(ReadText(source), std::string("new\0bytes", 9));

  EXPECT_TRUE(CopyFileReplacing(source, Path("fresh.bin")));
  EXPECT_EQ(ReadText(Path("fresh.bin")), std::string("new\0bytes", 9));

  EXPECT_FALSE(CopyFileReplacing(Path("missing.bin"), target));
  // A copy whose source is missing must fail before it empties the target.
  EXPECT_EQ(ReadText(target), std::string("new\0bytes", 9));
}

TEST_F(HostTest, CopyFileToNewNeverReplaces) {
  const std::string source = File("source.bin", "payload");
  const std::string target = File("target.bin", "keep me");
  // An existing target has a result of its own, apart from Failed, so that a caller can tell a
  // taken name from a copy that went wrong.
  EXPECT_EQ(CopyFileToNew(source, target), NewCopyResult::TargetExists);
  EXPECT_EQ(ReadText(target), "keep me");

  EXPECT_EQ(CopyFileToNew(source, Path("new.bin")), NewCopyResult::Copied);
  EXPECT_EQ(ReadText(Path("new.bin")), "payload");

  EXPECT_EQ(CopyFileToNew(Path("missing.bin"), Path("other.bin")), NewCopyResult::Failed);
  // A failed copy must not leave an empty target behind, since that name would then count as
  // taken.
  EXPECT_FALSE(Exists(Path("other.bin")));
}

TEST_F(HostTest, RemoveFileOfAMissingFileChangesNothing) {
  const std::string kept = File("kept.bin", "x");
  const std::string doomed = File("doomed.bin", "y");
  EXPECT_TRUE(RemoveFile(doomed));
  EXPECT_FALSE(Exists(doomed));
  EXPECT_FALSE(RemoveFile(doomed));
  // Comparing the whole listing shows that the failed second removal touched no other entry.
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"kept.bin"});
  EXPECT_EQ(ReadText(kept), "x");
}

TEST_F(HostTest, FoldersAreMadeOnceAndRemovedOnlyWhenEmpty) {
  const std::string folder = Path("made");
  EXPECT_EQ(CreateFolder(folder), NewFolder::Made);
  EXPECT_EQ(CreateFolder(folder), NewFolder::Taken) << "a folder that is there already";
  EXPECT_EQ(CreateFolder(File("plain.bin", "x")), NewFolder::Taken) << "a file of that name";
  // The parent folder is missing, so the name is not taken; the call fails for another reason and
  // says so.
  EXPECT_EQ(CreateFolder(Path("no folder/inner")), NewFolder::Failed);
  const std::string inside = File(std::string("made") + kSeparator + "inside.bin", "y");
  // The folder still holds a file, so the removal is refused and the content stays as it was.
  EXPECT_FALSE(RemoveFolder(folder));
  EXPECT_EQ(ReadText(inside), "y");
  ASSERT_TRUE(RemoveFile(inside));
  EXPECT_TRUE(RemoveFolder(folder));
  EXPECT_FALSE(IsExistingFile(folder));
  EXPECT_FALSE(RemoveFolder(folder));
}

// A held file cannot be taken while its holder holds it, in this process as
// in any other; once let go it can, by one taker at a time.
TEST_F(HostTest, AHeldFileIsTakenOnlyOnceItIsLetGo) {
  const std::string name = Path("held.lock");
  FileHandle held = CreateHeldFile(name);
  ASSERT_TRUE(held.IsValid());
  EXPECT_FALSE(CreateHeldFile(name).IsValid()) << "an existing file is never made anew";
  EXPECT_FALSE(TakeHeldFile(name).IsValid());
  held.Reset();
  FileHandle taken = TakeHeldFile(name);
  EXPECT_TRUE(taken.IsValid());
  EXPECT_FALSE(TakeHeldFile(name).IsValid()) << "taken already";
  taken.Reset();
  // The handle is a temporary that lets go at the end of the statement, so nothing holds the file
  // when it is removed next.
  EXPECT_TRUE(TakeHeldFile(name).IsValid());
  EXPECT_TRUE(RemoveFile(name));
  EXPECT_FALSE(TakeHeldFile(name).IsValid()) << "a missing file";
  EXPECT_FALSE(CreateHeldFile(Path("no folder/held.lock")).IsValid());
}

TEST_F(HostTest, VisitFolderTellsNamesKindsAndAgesByPrefix) {
  File("tesselk-a.bin", "x");
  File("other.bin", "y");
  ASSERT_TRUE(MakeFolder(Path("tesselk-folder")));
  ASSERT_TRUE(SetWrittenAgo(Path("tesselk-folder"), 48 * 3600));
  std::vector<std::string> seen;
  EXPECT_TRUE(VisitFolder(folder_, "tesselk-", [&](const FolderEntry& entry) {
    seen.push_back(entry.Name);
    if (entry.Name == "tesselk-a.bin") {
      EXPECT_EQ(entry.Kind, EntryKind::File);
      EXPECT_GT(entry.Written, TimeSecondsAgo(3600));
    } else {
      EXPECT_EQ(entry.Kind, EntryKind::Folder);
      // Later times compare greater. The folder was set back 48 hours, and the bounds of 47 and 49
      // leave an hour on each side for the time the test takes and for coarse file times.
      EXPECT_LT(entry.Written, TimeSecondsAgo(47 * 3600));
      EXPECT_GT(entry.Written, TimeSecondsAgo(49 * 3600));
    }
    return true;
  }));
  // The order in which a folder lists its entries is not fixed, so the names are sorted before
  // they are compared.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"tesselk-a.bin", "tesselk-folder"}));

  int visits = 0;
  // The folder has three entries. The first visit counts 1 and goes on, the second counts 2 and
  // says no, so the third is not visited; stopping early still counts as success.
  EXPECT_TRUE(VisitFolder(folder_, "", [&](const FolderEntry&) { return ++visits < 2; }));
  EXPECT_EQ(visits, 2) << "a visit that says no ends the walk";
  // No name begins with this prefix, so the count stays at 2, and finding nothing is a success
  // too. False is kept for a folder that cannot be read, as below.
  EXPECT_TRUE(VisitFolder(folder_, "none-", [&](const FolderEntry&) { return ++visits > 0; }));
  EXPECT_EQ(visits, 2);
  EXPECT_FALSE(
      VisitFolder(Path("missing") + kSeparator, "", [](const FolderEntry&) { return true; }));
}

// A read-only file becomes one that can be replaced and removed.
TEST_F(HostTest, MakeWritableLetsAReadOnlyFileBeReplaced) {
  const std::string target = File("target.bin", "old");
  ASSERT_TRUE(MarkReadOnly(target));
  // This call also creates source.bin, which the second copy uses again, so the two attempts
  // differ only in whether the target may be written.
  EXPECT_FALSE(CopyFileReplacing(File("source.bin", "new"), target));
  EXPECT_TRUE(MakeWritable(target));
  EXPECT_TRUE(CopyFileReplacing(Path("source.bin"), target));
  EXPECT_EQ(ReadText(target), "new");
  EXPECT_TRUE(RemoveFile(target));
  EXPECT_FALSE(MakeWritable(target)) << "a missing file";
}

TEST_F(HostTest, ExistenceAndSizeOfNamedEntries) {
  const std::string file = File("sized.bin", std::string(12345, 'z'));
  const std::string empty = File("empty.bin", "");
  const std::string folder = Path("folder");
  ASSERT_TRUE(MakeFolder(folder));

  EXPECT_TRUE(IsExistingFile(file));
  EXPECT_TRUE(IsExistingFile(empty));
  EXPECT_FALSE(IsExistingFile(folder));
  EXPECT_FALSE(IsExistingFile(Path("missing.bin")));
  EXPECT_FALSE(IsExistingFile(Path("missing/missing.bin")));

  EXPECT_EQ(NamedFileSize(file), 12345u);
  EXPECT_EQ(NamedFileSize(empty), 0u);
  EXPECT_EQ(NamedFileSize(Path("missing.bin")), 0u);
}

// The size is read whole, beyond what 32 bits hold; the file is sparse where
// the platform allows.
TEST_F(HostTest, NamedFileSizeHoldsSixtyFourBits) {
  const std::string name = File("large.bin", "");
  ByteFile file;
  file.BindName(name);
  file.OpenExisting();
  // One byte written at position 4294967295 makes the file 4294967296 bytes long. The low 32 bits
  // of that size are all zero, so a size cut to 32 bits would read as 0.
  constexpr uint32_t kPosition = 0xFFFFFFFFu;
  file.SeekTo(kPosition);
  file.WriteExact("!", 1);
  file.CloseByteFile();
  EXPECT_EQ(NamedFileSize(name), uint64_t{kPosition} + 1);
}

class CurrentDirectoryTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    saved_ = CurrentDirectory();
    ASSERT_FALSE(saved_.empty());
  }
  void TearDown() override {
    // The test must leave its folder before the base class cleans up, since Windows does not
    // remove a folder that is a process's current directory.
    ChangeDirectory(saved_);
    TempFolderTest::TearDown();
  }
  std::string saved_;
};

TEST_F(CurrentDirectoryTest, RelativeNamesResolveAgainstIt) {
  File("here.bin", "relative");
  ASSERT_TRUE(ChangeDirectory(folder_));
  const std::string current = CurrentDirectory();
  // folder_ ends with a delimiter, which is cut off because NamePart would otherwise give an empty
  // name. Only the last parts are compared, as the system may spell the path above them
  // differently, for instance after following a symbolic link.
  EXPECT_EQ(NamePart(current), NamePart(folder_.substr(0, folder_.size() - 1)));
  EXPECT_TRUE(IsExistingFile("here.bin"));
  EXPECT_EQ(NamedFileSize("here.bin"), 8u);
  EXPECT_EQ(LoadWholeFile("here.bin"), "relative");
  ByteFile file;
  file.BindName("here.bin");
  file.OpenExisting();
  file.CloseByteFile();

  EXPECT_FALSE(ChangeDirectory(Path("missing")));
  // A change that fails must leave the process where it was.
  EXPECT_EQ(CurrentDirectory(), current);
}

#ifndef _WIN32
// Nothing here has a fixed length; Windows itself refuses such a folder
// without the long-name prefix, so this runs on POSIX only.
TEST_F(CurrentDirectoryTest, LongCurrentDirectoryComesBackWhole) {
  std::string deep = folder_.substr(0, folder_.size() - 1);
  for (int i = 0; i < 7; ++i) {
    // Seven names of 60 characters with their slashes add 427 characters, which takes the path
    // past 400 whatever folder_ is. The names run from "a" to "g", so the last one is all "g".
    deep += "/" + std::string(60, static_cast<char>('a' + i));
    ASSERT_TRUE(MakeFolder(deep));
  }
  ASSERT_GT(deep.size(), 400u);
  ASSERT_TRUE(ChangeDirectory(deep));
  EXPECT_EQ(NamePart(CurrentDirectory()), std::string(60, 'g'));
  EXPECT_GT(CurrentDirectory().size(), 400u);
}

TEST(TemporaryDirectory, FollowsTmpdirAndEndsWithASlash) {
  const char* const before = std::getenv("TMPDIR");
  // The text is copied because the setenv calls below may invalidate the pointer; the pointer
  // itself is later used only to tell whether the variable was set.
  const std::string saved = before ? before : "";
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(TemporaryDirectory(), "/var/tmp/");
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(TemporaryDirectory(), "/var/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(TemporaryDirectory(), "/tmp/");
  // When TMPDIR was not set before, the unsetenv above has already restored that state.
  if (before) setenv("TMPDIR", saved.c_str(), 1);
}
#endif

TEST(OwnExecutablePath, NamesThisTestProgram) {
  const std::string path = OwnExecutablePath();
  EXPECT_TRUE(IsExistingFile(path)) << path;
  const std::string name = NamePart(path);
  EXPECT_TRUE(name == "host_tests" || name == "host_tests.exe") << path;
  EXPECT_FALSE(DirectoryPart(path).empty());
}

TEST(TemporaryDirectory, IsAnExistingFolderEndingWithADelimiter) {
  const std::string folder = TemporaryDirectory();
  ASSERT_FALSE(folder.empty());
  // An empty name part means that the path ends with a delimiter, so a name can be appended
  // directly, as is done below.
  EXPECT_TRUE(NamePart(folder).empty()) << folder;
  EXPECT_FALSE(IsExistingFile(folder));
  // Making a folder shows that the place can be written to. The process number keeps test runs
  // going on at the same time from using the same name.
  EXPECT_TRUE(MakeFolder(folder + "tesselk-probe-" + std::to_string(ProcessNumber())));
  RemoveTree(folder + "tesselk-probe-" + std::to_string(ProcessNumber()));
}

TEST(OwnProcessId, IsThisProcesssNumber) {
  EXPECT_EQ(OwnProcessId(), ProcessNumber());
}

}  // namespace
