// Both operations with a check block behind the payload: the chosen file is
// held against the original's fingerprint, the result against the patched
// one; a payload without a valid block goes on as it always has.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>

#include <climits>
#endif

#include "host/file_handle.h"
#include "operation_fixture.h"
#include "patch/check_block.h"
#include "patch/crc32.h"
#include "patch/operations.h"
#include "patch/working_copy.h"

namespace {

using FingerprintCheckTest = OperationTest;

const std::string kDialog = "dialog Any file (*.*)|*.*  Пожалуйста, откройте оригинальный файл...";
// The leading spaces belong to the status text and are compared exactly.
const std::string kWaiting = "status          Статус: ожидание...";
// The log of an accepted choice. The tests also compare against it to tell accepted cases from
// refused ones.
const std::vector<std::string> kListed = {kDialog, "button on", "status Статус: файл выбран!"};
// The order matters: the notice comes first, and the button and status change after it.
const std::vector<std::string> kCompleted = {"notice Операция завершена!", "button off",
                                             "status       Статус: выполнено!"};

const std::string kDamaged =
    "notice Патч повреждён: его записи не дают ожидаемого файла.\r\nФайл не изменён.";
const std::string kPatchChanged =
    "notice Файл патча изменился после выбора файла.\r\nВыберите файл снова.";

const Bytes kOriginal = BytesOf("0123456789");
// The second record starts at 12, past the end of the 10-byte original, so applying it must grow
// the file.
const Bytes kRecords = Payload({DataRecord(2, BytesOf("AB")), DataRecord(12, BytesOf("Z"))});
// "AB" replaces the bytes at 2 and 3; the gap at 10 and 11 is filled with zeros and "Z" lands at
// 12, which makes 13 bytes.
const Bytes kPatched = Join({BytesOf("01AB456789"), Bytes(2, 0), BytesOf("Z")});

Fingerprint FingerprintOf(const Bytes& bytes) {
  return {bytes.size(), Crc32Of(bytes.data(), bytes.size())};
}

// Both fingerprints are computed from the given bytes, so a test can describe files that the
// records do not produce.
CheckBlock Block(const Bytes& original, const Bytes& patched) {
  CheckBlock block;
  block.HasFingerprints = true;
  block.Original = FingerprintOf(original);
  block.Patched = FingerprintOf(patched);
  return block;
}

// The block goes directly behind the payload; the bytes in "after" stand for whatever else may
// follow it in the executable.
Bytes WithBlock(const Bytes& payload, const CheckBlock& block, const Bytes& after = {}) {
  return Join({payload, EncodeCheckBlock(block), after});
}

std::string Described(const Bytes& file) {
  // Eight hex digits and the terminating zero.
  char crc[9];
  snprintf(crc, sizeof crc, "%08X", Crc32Of(file.data(), file.size()));
  return std::to_string(file.size()) + " байт, CRC32 " + crc;
}

// The whole notice, with size and CRC-32 of both files, so a mix-up of the expected and the chosen
// one would show.
std::string WrongFile(const Bytes& chosen, const Bytes& expected = kOriginal) {
  return "notice Выбранный файл не подходит для этого патча!\r\nОжидается: " + Described(expected) +
         "\r\nВыбран: " + Described(chosen);
}

// Whatever stands where the chosen original stood at the choice.
const std::string kChangedSinceChoice =
    "notice Файл game.dat изменился после выбора.\r\nВыберите файл снова.";

// Whether this process still holds the file open.
bool HeldOpenHere(const std::string& path) {
#ifdef _WIN32
  // Asking for the file with no sharing fails with a sharing violation while another handle has it
  // open for reading or writing. The error is read before the handle object goes out of scope.
  const FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  return !file.IsValid() && GetLastError() == ERROR_SHARING_VIOLATION;
#else
  char wanted[PATH_MAX];
  // The links under /proc/self/fd show resolved paths, so the wanted one is resolved too. A path
  // that no longer exists counts as not held.
  if (realpath(path.c_str(), wanted) == nullptr) return false;
  DIR* fds = opendir("/proc/self/fd");
  bool held = false;
  while (dirent* entry = readdir(fds)) {
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink writes no terminating zero, so the string is built from the returned length.
    // Entries that are not links, such as "." and "..", give -1 and are passed over.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, n) == wanted) held = true;
  }
  closedir(fds);
  return held;
#endif
}

TEST_F(FingerprintCheckTest, ChoiceIsHeldAgainstTheBlock) {
  Bytes oneByteChanged = kOriginal;
  oneByteChanged[9] ^= 1;
  Bytes damaged = WithBlock(kRecords, Block(kOriginal, kPatched));
  damaged[kRecords.size() + 20] ^= 0x10;
  CheckBlock notesOnly;
  notesOnly.Description = "Заметки";
  struct Case {
    const char* name;
    Bytes payload;
    Bytes chosen;
    std::vector<std::string> log;
  } cases[] = {
      {"the original", WithBlock(kRecords, Block(kOriginal, kPatched)), kOriginal, kListed},
      {"the original, bytes after the block",
       WithBlock(kRecords, Block(kOriginal, kPatched), Bytes(4096, 0x30)), kOriginal, kListed},
      {"another size",
       WithBlock(kRecords, Block(kOriginal, kPatched)),
       BytesOf("01234"),
       {kDialog, WrongFile(BytesOf("01234")), "button off", kWaiting}},
      {"one byte changed",
       WithBlock(kRecords, Block(kOriginal, kPatched)),
       oneByteChanged,
       {kDialog, WrongFile(oneByteChanged), "button off", kWaiting}},
      {"an empty file",
       WithBlock(kRecords, Block(kOriginal, kPatched)),
       Bytes{},
       {kDialog, WrongFile(Bytes{}), "button off", kWaiting}},
      {"already patched",
       WithBlock(kRecords, Block(kOriginal, kPatched)),
       kPatched,
       {kDialog, "notice Этот файл уже пропатчен!", "button off", kWaiting}},
      {"a damaged block is none", damaged, oneByteChanged, kListed},
      {"a block of notes alone", WithBlock(kRecords, notesOnly), oneByteChanged, kListed},
      {"no block", kRecords, oneByteChanged, kListed},
  };
  for (const Case& c : cases) {
    window_.ClearLog();
    UsePayload(c.payload);
    const std::string original = Original(c.chosen);
    Choose(original);
    EXPECT_EQ(window_.Log(), c.log) << c.name;
    EXPECT_EQ(session_.FileChosen(), c.log == kListed) << c.name;
    // A refused file is never listed: which patch it would take is not known.
    EXPECT_EQ(window_.Records().RowCount(), c.log == kListed ? 2u : 0u) << c.name;
    EXPECT_EQ(ReadFile(original), c.chosen) << c.name;
    if (c.log != kListed) {
      window_.ClearLog();
      Apply(true);
      EXPECT_EQ(window_.Notices(), std::vector<std::string>{"Выберите оригинальный файл!"})
          << c.name;
      EXPECT_EQ(ReadFile(original), c.chosen) << c.name;
      EXPECT_FALSE(Exists(original + "_backup")) << c.name;
    }
  }
}

TEST_F(FingerprintCheckTest, ApplyChecksTheOriginalBeforeTheBackupAndTheResultAfter) {
  Bytes changed = kOriginal;
  changed[0] = 'x';
  CheckBlock wrongResult = Block(kOriginal, kPatched);
  wrongResult.Patched.Crc32 ^= 1;
  struct Case {
    const char* name;
    CheckBlock block;
    Bytes changedTo;  // the original after the choice; empty: unchanged
    bool backup;
    std::vector<std::string> log;
    Bytes result;
    bool backupMade;
    Bytes payload = kRecords;
  } cases[] = {
      {"as expected",
       Block(kOriginal, kPatched),
       {},
       true,
       {"notice Создана резервная копия файла: game.dat_backup", kCompleted[0], kCompleted[1],
        kCompleted[2]},
       kPatched,
       true},
      {"changed since the choice",
       Block(kOriginal, kPatched),
       changed,
       true,
       {kChangedSinceChoice, "button off", kWaiting},
       changed,
       false},
      {"patched since the choice",
       Block(kOriginal, kPatched),
       kPatched,
       true,
       {kChangedSinceChoice, "button off", kWaiting},
       kPatched,
       false},
      // Known from the records before the first write: nothing is written.
      {"not the result the block names",
       wrongResult,
       {},
       true,
       {kDamaged, "button off", kWaiting},
       kOriginal,
       false},
      {"not the result, no backup",
       wrongResult,
       {},
       false,
       {kDamaged, "button off", kWaiting},
       kOriginal,
       false},
      // The original is its own result: it is taken for the original, as
      // the choice takes it, never for a file already patched.
      {"a patch that leaves the file as it is",
       Block(kOriginal, kOriginal),
       {},
       false,
       kCompleted,
       kOriginal,
       false,
       Payload({DataRecord(2, BytesOf("23"))})},
  };
  for (const Case& c : cases) {
    TestFolder folder;
    const std::string original = folder.Path("game.dat");
    WriteFile(original, kOriginal);
    UsePayload(WithBlock(c.payload, c.block));
    Choose(original);
    ASSERT_TRUE(session_.FileChosen()) << c.name;
    if (!c.changedTo.empty()) WriteFile(original, c.changedTo);
    window_.ClearLog();
    Apply(c.backup);
    EXPECT_EQ(window_.Log(), c.log) << c.name;
    EXPECT_EQ(ReadFile(original), c.result) << c.name;
    EXPECT_EQ(Exists(original + "_backup"), c.backupMade) << c.name;
    if (c.backupMade) {
      EXPECT_EQ(ReadFile(original + "_backup"), kOriginal) << c.name;
    }
    const bool done = c.log.back() == kCompleted.back();
    EXPECT_EQ(session_.FileChosen(), done) << c.name;
    EXPECT_FALSE(Exists(workingCopyPath_)) << c.name;
  }
}

// Another patch executable in this one's place between the clicks. Read
// directly, the choice kept the records and the block it listed, and the
// apply writes those, with their checks. Read through a working copy, the
// apply reads a copy again: nothing of the other patch is applied, and no
// backup is made for it.
TEST_F(FingerprintCheckTest, APatchThatChangedSinceTheChoiceIsNeverApplied) {
  const Bytes withBlock = WithBlock(kRecords, Block(kOriginal, kPatched));
  const Bytes otherRecords = Payload({DataRecord(0, BytesOf("other"))});
  struct Case {
    const char* name;
    Bytes chosenWith;
    Bytes appliedWith;
  } cases[] = {
      {"a block, then none", withBlock, otherRecords},
      {"a block, then another block", withBlock,
       WithBlock(kRecords, Block(BytesOf("another file"), kPatched))},
      {"no block, then other records", kRecords, otherRecords},
      {"no block, then the same records with a block", kRecords, withBlock},
  };
  for (const bool throughCopy : {false, true}) {
    ReadPatchExecutableThroughCopy(throughCopy);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (throughCopy ? ", through a copy" : ", directly"));
      TestFolder folder;
      const std::string original = folder.Path("game.dat");
      WriteFile(original, kOriginal);
      UsePayload(c.chosenWith);
      Choose(original);
      ASSERT_EQ(window_.Log(), kListed);
      UsePayload(c.appliedWith);
      window_.ClearLog();
      Apply(true);
      if (throughCopy) {
        EXPECT_EQ(window_.Log(), (std::vector<std::string>{kPatchChanged, "button off", kWaiting}));
        EXPECT_EQ(ReadFile(original), kOriginal);
        EXPECT_FALSE(Exists(original + "_backup"));
        EXPECT_FALSE(session_.FileChosen());
      } else {
        std::vector<std::string> log = {"notice Создана резервная копия файла: game.dat_backup"};
        log.insert(log.end(), kCompleted.begin(), kCompleted.end());
        EXPECT_EQ(window_.Log(), log);
        EXPECT_EQ(ReadFile(original), kPatched);
        EXPECT_EQ(ReadFile(original + "_backup"), kOriginal);
      }
      EXPECT_FALSE(Exists(workingCopyPath_));
      window_.ClearLog();
    }
  }
  ReadPatchExecutableThroughCopy(false);
}

// Success is told once both files are closed, for every payload.
TEST_F(FingerprintCheckTest, SuccessIsToldOnlyWithBothFilesClosed) {
  for (const Bytes& payload : {kRecords, WithBlock(kRecords, Block(kOriginal, kPatched))}) {
    const std::string original = Original(kOriginal);
    UsePayload(payload);
    Choose(original);
    // Both start as true, so the test also fails if the notice never comes and the callback does
    // not run.
    bool originalHeld = true;
    bool workingCopyHeld = true;
    // Looks at the files at the moment of the notice; a look after Apply returns could not tell
    // whether they were closed before or after it.
    window_.OnNotice("Операция завершена!", [&] {
      originalHeld = HeldOpenHere(original);
      workingCopyHeld = HeldOpenHere(workingCopyPath_);
    });
    window_.ClearLog();
    Apply();
    EXPECT_EQ(window_.Log(), kCompleted);
    EXPECT_FALSE(originalHeld);
    EXPECT_FALSE(workingCopyHeld);
  }
}

}  // namespace
