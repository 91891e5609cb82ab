#include "host/byte_file.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/exception.h"
#include "host/host.h"
#include "raised.h"
#include "temp_folder.h"
#include "test_files.h"
#include "way_out_check.h"

namespace {

class ByteFileTest : public TempFolderTest {
 protected:
  // BindName has to come before OpenExisting, which fails without a name. A failed open raises out
  // of this helper, so the calling test does not go on with a closed file.
  ByteFile Opened(const std::string& name) {
    ByteFile file;
    file.BindName(name);
    file.OpenExisting();
    return file;
  }
};

TEST_F(ByteFileTest, OpenFailuresCarryThePlatformCode) {
  struct Case {
    const char* what;
    std::function<std::string(ByteFileTest&)> prepare;
    int32_t code;
  };
  // Each prepare function runs only when the loop reaches its case and returns the name to open.
  // The cases share one folder, so their names must not clash.
  const Case kCases[] = {
      {"missing file", [](ByteFileTest& t) { return t.Path("missing.bin"); }, kIoFileNotFound},
      {"missing folder", [](ByteFileTest& t) { return t.Path("no folder/missing.bin"); },
       kIoPathNotFound},
      {"file taken for a folder",
       [](ByteFileTest& t) { return t.File("plain.bin", "x") + kSeparator + "inner.bin"; },
       kIoPathNotFound},
      {"read-only file",
       [](ByteFileTest& t) {
         const std::string name = t.File("read-only.bin", "keep");
         EXPECT_TRUE(MarkReadOnly(name));
         return name;
       },
       kIoAccessDenied},
      {"folder",
       [](ByteFileTest& t) {
         const std::string name = t.Path("folder");
         EXPECT_TRUE(MakeFolder(name));
         return name;
       },
       kIoAccessDenied},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.prepare(*this);
    ByteFile file;
    file.BindName(name);
    const std::optional<Exception> error = Raised([&] { file.OpenExisting(); });
    // The lines below look inside the optional, so the test must stop here when nothing was
    // raised.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Kind, ExceptionKind::IoFailure);
    EXPECT_EQ(error->Code, c.code);
    EXPECT_EQ(error->Message, IoErrorText(c.code));
    EXPECT_NE(error->CodePosition, 0u);
    EXPECT_FALSE(file.IsOpen());
  }
  // Neither the read-only file nor any missing one was touched or created.
  EXPECT_EQ(ReadText(Path("read-only.bin")), "keep");
  EXPECT_FALSE(Exists(Path("missing.bin")));
}

// The working copy's open: a read-only file reads, no write reaches the
// file, and what opening for writing refuses besides is refused alike.
TEST_F(ByteFileTest, OpenForReadingReadsAReadOnlyFileAndNeverWrites) {
  const std::string name = File("read-only.bin", "0123");
  ASSERT_TRUE(MarkReadOnly(name));
  ByteFile file;
  file.BindName(name);
  file.OpenForReading();
  char bytes[4] = {};
  file.ReadExact(bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "0123");
  EXPECT_EQ(file.FileSize(), 4u);
  file.SeekTo(1);
  // The file was opened for reading only, so the write itself is refused; the content is compared
  // after closing to show that nothing got through.
  EXPECT_EQ(IoCodeRaisedBy([&] { file.WriteExact("x", 1); }), kIoAccessDenied);
  file.CloseByteFile();
  EXPECT_EQ(ReadText(name), "0123");

  // Others may still write meanwhile, and the running program itself opens.
  const std::string shared = File("shared.bin", "abc");
  file.BindName(shared);
  file.OpenForReading();
  // This opens the same file for writing while the reader is still open. The reader then gets
  // "xyz", not "abc", so it neither blocked the writer nor kept bytes from the time it was opened.
  ByteFile writer = Opened(shared);
  writer.WriteExact("xyz", 3);
  writer.CloseByteFile();
  file.ReadExact(bytes, 3);
  EXPECT_EQ(std::string(bytes, 3), "xyz");
  file.CloseByteFile();
  // Systems commonly refuse to open a running program's file for writing, so this succeeds only if
  // no write access is asked for. Two bytes are enough to show that reading works.
  file.BindName(OwnExecutablePath());
  file.OpenForReading();
  file.ReadExact(bytes, 2);
  file.CloseByteFile();

  ByteFile missing;
  missing.BindName(Path("missing.bin"));
  EXPECT_EQ(IoCodeRaisedBy([&] { missing.OpenForReading(); }), kIoFileNotFound);
  ByteFile folder;
  ASSERT_TRUE(MakeFolder(Path("folder")));
  folder.BindName(Path("folder"));
  EXPECT_EQ(IoCodeRaisedBy([&] { folder.OpenForReading(); }), kIoAccessDenied);
  ByteFile unbound;
  EXPECT_EQ(IoCodeRaisedBy([&] { unbound.OpenForReading(); }), kIoNotBound);
}

#ifdef _WIN32
TEST_F(ByteFileTest, FileHeldWithoutSharingGives32) {
  const std::string name = File("held.bin", "abc");
  UnsharedHold hold(name);
  ASSERT_TRUE(hold.held());
  ByteFile file;
  file.BindName(name);
  // The hold must still be alive here: it is the open handle that causes the sharing violation,
  // not anything about the file.
  EXPECT_EQ(IoCodeRaisedBy([&] { file.OpenExisting(); }), kIoSharingViolation);
  EXPECT_FALSE(file.IsOpen());
}

// The file is opened shared for reading and writing, and nothing more: a
// reader that keeps writers out is refused while it is open.
TEST_F(ByteFileTest, OthersReadAndWriteWhileOpenButCannotKeepWritersOut) {
  const std::string name = File("shared.bin", "abc");
  ByteFile file = Opened(name);
  EXPECT_EQ(ReadText(name), "abc");
  // The empty result stands for a refused open, since the file has three bytes. LoadWholeFile does
  // not let others write, which clashes with the write access ByteFile already has; after the
  // close the same call gives "abc".
  EXPECT_EQ(LoadWholeFile(name), "");
  file.CloseByteFile();
  EXPECT_EQ(LoadWholeFile(name), "abc");
}

TEST_F(ByteFileTest, DestroyingBindingAndMovingReleaseTheHandle) {
  const std::string name = File("released.bin", "abc");
  { ByteFile file = Opened(name); }
  // The hold is a temporary and lets go at the end of the statement, so it does not stand in the
  // way of the next open. Getting it at all shows that no other handle was left.
  EXPECT_TRUE(UnsharedHold(name).held());

  ByteFile rebound = Opened(name);
  // Binding closes the open file even when the name is the same one.
  rebound.BindName(name);
  EXPECT_FALSE(rebound.IsOpen());
  EXPECT_TRUE(UnsharedHold(name).held());

  ByteFile first = Opened(name);
  ByteFile second = std::move(first);
  // The moved-from object is looked at on purpose: it must have given up the handle, or two
  // objects would close the same one.
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(second.IsOpen());
  EXPECT_FALSE(UnsharedHold(name).held());
  // Assigning over an open ByteFile must close the file it held before.
  second = ByteFile();
  EXPECT_TRUE(UnsharedHold(name).held());
}
#endif

// A sole writer, and the creator of a new file (a journal under way), keep
// every other sole writer out on each platform, on POSIX by an advisory
// lock; readers and plain writers still open it, and the holder's close lets
// the next one in.
TEST_F(ByteFileTest, ASoleWriterOrACreatorKeepsOtherSoleWritersOut) {
  for (const ByteFile::OpenMode mode :
       {ByteFile::OpenMode::SoleWriter, ByteFile::OpenMode::CreateNewHidden}) {
    const bool creates = mode == ByteFile::OpenMode::CreateNewHidden;
    const std::string name = creates ? Path("new.bin") : File("held.bin", "abc");
    ByteFile holder;
    holder.BindName(name);
    ASSERT_EQ(holder.TryOpen(mode), 0) << creates;
    ByteFile other;
    other.BindName(name);
    EXPECT_EQ(other.TryOpen(ByteFile::OpenMode::SoleWriter), kIoSharingViolation) << creates;
    EXPECT_FALSE(other.IsOpen()) << creates;
    EXPECT_EQ(other.TryOpen(ByteFile::OpenMode::Read), 0) << creates;
    other.CloseByteFile();
    holder.CloseByteFile();
    EXPECT_EQ(other.TryOpen(ByteFile::OpenMode::SoleWriter), 0) << creates;
    other.CloseByteFile();
  }
}

TEST_F(ByteFileTest, OperationsNeedANameAndAnOpenFile) {
  ByteFile unbound;
  EXPECT_EQ(IoCodeRaisedBy([&] { unbound.OpenExisting(); }), kIoNotBound);
  EXPECT_FALSE(unbound.IsOpen());

  struct Case {
    const char* what;
    std::function<void(ByteFile&)> step;
  };
  char buffer[4] = {};
  const Case kCases[] = {
      {"SeekTo", [](ByteFile& f) { f.SeekTo(0); }},
      {"ReadExact", [&](ByteFile& f) { f.ReadExact(buffer, 1); }},
      {"ReadCounted", [&](ByteFile& f) { f.ReadCounted(buffer, 1); }},
      {"WriteExact", [&](ByteFile& f) { f.WriteExact(buffer, 1); }},
      {"CloseByteFile", [](ByteFile& f) { f.CloseByteFile(); }},
      {"FileSize", [](ByteFile& f) { f.FileSize(); }},
      {"SetFileSize", [](ByteFile& f) { f.SetFileSize(10); }},
  };
  const std::string name = File("closed.bin", "abcd");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ByteFile neverOpened;
    // Each step is tried on a file that was bound but never opened and on one that was opened and
    // closed; both must give the same code.
    neverOpened.BindName(name);
    EXPECT_EQ(IoCodeRaisedBy([&] { c.step(neverOpened); }), kIoNotOpen);

    ByteFile closed = Opened(name);
    closed.CloseByteFile();
    EXPECT_EQ(IoCodeRaisedBy([&] { c.step(closed); }), kIoNotOpen);
  }
  // A WriteExact that got through would have put a zero byte first, and a SetFileSize would have
  // made the file 10 bytes long.
  EXPECT_EQ(ReadText(name), "abcd");
}

TEST_F(ByteFileTest, ReadExactFailsWhenOneByteIsMissing) {
  ByteFile file = Opened(File("twelve.bin", "0123456789AB"));
  file.SeekTo(4);
  char buffer[9] = {};
  // From position 4 of 12 bytes only 8 are left, so asking for 9 fails although most of them could
  // be read.
  EXPECT_EQ(IoCodeRaisedBy([&] { file.ReadExact(buffer, 9); }), kIoEndOfFile);

  // The test seeks again because it does not rely on where a failed read leaves the position.
  file.SeekTo(4);
  file.ReadExact(buffer, 8);
  EXPECT_EQ(std::string(buffer, 8), "456789AB");
  EXPECT_EQ(IoCodeRaisedBy([&] { file.ReadExact(buffer, 1); }), kIoEndOfFile);
  // Reading nothing succeeds even at the very end, where reading one byte has just failed.
  file.ReadExact(buffer, 0);
  EXPECT_TRUE(file.IsOpen());
}

TEST_F(ByteFileTest, ReadCountedStopsAtTheEndWithoutFailing) {
  ByteFile file = Opened(File("ten.bin", "0123456789"));
  file.SeekTo(7);
  char buffer[5] = {};
  // Ten bytes less the seven skipped leave three, so the count is 3 and only those bytes of the
  // buffer are compared. At the end the count is 0 and nothing is raised.
  EXPECT_EQ(file.ReadCounted(buffer, 5), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(file.ReadCounted(buffer, 5), 0u);
  file.SeekTo(1);
  EXPECT_EQ(file.ReadCounted(buffer, 5), 5u);
  EXPECT_EQ(std::string(buffer, 5), "12345");
}

TEST_F(ByteFileTest, SeekPastTheEndThenReadAndWrite) {
  const std::string name = File("short.bin", "abc");
  ByteFile file = Opened(name);
  file.SeekTo(6);
  char byte = 0;
  EXPECT_EQ(IoCodeRaisedBy([&] { file.ReadExact(&byte, 1); }), kIoEndOfFile);
  EXPECT_EQ(file.FileSize(), 3u);  // neither the seek nor the failed read grew it

  file.SeekTo(6);
  // Writing one byte at position 6 of a 3-byte file makes it 7 bytes long, and positions 3 to 5
  // read as zeros.
  file.WriteExact("Z", 1);
  EXPECT_EQ(file.FileSize(), 7u);
  // The bytes reach the platform at once: another reader sees them while open.
  EXPECT_EQ(ReadText(name), std::string("abc\0\0\0Z", 7));
  file.CloseByteFile();
  EXPECT_EQ(ReadText(name), std::string("abc\0\0\0Z", 7));
}

TEST_F(ByteFileTest, WritesReplaceInPlaceAndAdvance) {
  const std::string name = File("six.bin", "abcdef");
  ByteFile file = Opened(name);
  file.SeekTo(2);
  file.WriteExact("XY", 2);
  // No seek comes between the writes: the first covers positions 2 and 3, so this one lands on 4,
  // and "cde" becomes "XYQ".
  file.WriteExact("Q", 1);
  char buffer[6] = {};
  file.SeekTo(0);
  file.ReadExact(buffer, 6);
  EXPECT_EQ(std::string(buffer, 6), "abXYQf");
  file.CloseByteFile();
  EXPECT_EQ(ReadText(name), "abXYQf");
}

TEST_F(ByteFileTest, SetFileSizeGrowsWithReservedZerosAndShrinks) {
  const std::string name = File("grow.bin", "abc");
  ByteFile file = Opened(name);
  file.SeekTo(1);
  // This is 262149 bytes; the odd 5 keeps the size off any round block boundary.
  constexpr uint64_t kGrown = 256 * 1024 + 5;
  file.SetFileSize(kGrown);
  EXPECT_EQ(file.FileSize(), kGrown);
  // The file had 3 bytes, so growing it adds kGrown - 3, or 262146, and at least that much must
  // take up space on the disk.
  EXPECT_GE(AllocatedSize(name), kGrown - 3);  // reserved, not a sparse gap
  char byte = 0;
  file.ReadExact(&byte, 1);  // the position stayed where it was
  EXPECT_EQ(byte, 'b');
  file.SetFileSize(2);
  EXPECT_EQ(file.FileSize(), 2u);
  file.CloseByteFile();
  EXPECT_EQ(ReadText(name), "ab");

  file = Opened(name);
  // The file held "abc" before it was cut to "ab". Growing it again must give zeros and not bring
  // back the old "c".
  file.SetFileSize(5);
  file.CloseByteFile();
  EXPECT_EQ(ReadText(name), std::string("ab\0\0\0", 5));
}

TEST_F(ByteFileTest, TrySetFileSizeGivesTheCodeInsteadOfRaising) {
  const std::string name = File("try.bin", "abc");
  ByteFile closed;
  closed.BindName(name);
  // The outer -1 means that nothing was raised; the inner check, run inside the lambda, compares
  // the returned code.
  EXPECT_EQ(IoCodeRaisedBy([&] { EXPECT_EQ(closed.TrySetFileSize(10), kIoNotOpen); }), -1);
  ByteFile file = Opened(name);
  EXPECT_EQ(file.TrySetFileSize(7), 0);
  EXPECT_EQ(file.FileSize(), 7u);
}

// The position names the failing call: two call sites give two positions,
// and the same site gives the same one each time.
TEST_F(ByteFileTest, CodePositionNamesTheFailingCall) {
  ByteFile file = Opened(File("empty.bin", ""));
  char byte;
  uintptr_t positions[3] = {};
  for (int i = 0; i < 2; ++i) {
    positions[i] = Raised([&] { file.ReadExact(&byte, 1); })->CodePosition;
  }
  // The same call as in the loop but at another place in the code, so its position must differ
  // from the two above.
  positions[2] = Raised([&] { file.ReadExact(&byte, 1); })->CodePosition;
  EXPECT_NE(positions[0], 0u);
  EXPECT_EQ(positions[0], positions[1]);
  EXPECT_NE(positions[0], positions[2]);
}

// Needs a volume that is nearly empty and much smaller than 256 MiB, such as
// a small tmpfs: TESSELK_SMALL_VOLUME names a writable folder on it (under
// Wine its Windows name, such as Z:\mnt\small). The CTest test
// host_tests_full_disk mounts one for it.
TEST(ByteFileDiskFull, GrowthAndWritesReportDiskFull) {
  const char* const volume = std::getenv("TESSELK_SMALL_VOLUME");
  if (volume == nullptr || *volume == '\0') GTEST_SKIP() << "TESSELK_SMALL_VOLUME is not set";
  const std::string name =
      std::string(volume) + kSeparator + "tesselk-full-" + std::to_string(ProcessNumber());
  ASSERT_TRUE(WriteFile(name, "abc"));
  struct Remover {
    std::string name;
    ~Remover() { RemoveTree(name); }
  } remover{name};

  ByteFile file;
  const HeldByTest held(file);
  file.BindName(name);
  file.OpenExisting();
  file.SeekTo(1);
  constexpr uint64_t kBeyondTheVolume = 256u << 20;
  EXPECT_EQ(IoCodeRaisedBy([&] { file.SetFileSize(kBeyondTheVolume); }), kIoDiskFull);
  EXPECT_EQ(file.FileSize(), 3u);
  EXPECT_EQ(file.TrySetFileSize(kBeyondTheVolume), kIoDiskFull);
  EXPECT_EQ(file.FileSize(), 3u);
  char byte = 0;
  file.ReadExact(&byte, 1);
  EXPECT_EQ(byte, 'b');

  // Writing on fills the volume; the write that finds it full, whether cut
  // short or refused, is "Disk full".
  const std::string chunk(64 * 1024, 'w');
  file.SeekTo(3);
  int32_t code = -1;
  for (uint64_t written = 0; code == -1 && written < kBeyondTheVolume; written += chunk.size()) {
    code =
        IoCodeRaisedBy([&] { file.WriteExact(chunk.data(), static_cast<uint32_t>(chunk.size())); });
  }
  EXPECT_EQ(code, kIoDiskFull);
  EXPECT_EQ(IoCodeRaisedBy([&] { file.WriteExact(chunk.data(), 1024); }), kIoDiskFull);
  file.CloseByteFile();
}

}  // namespace
