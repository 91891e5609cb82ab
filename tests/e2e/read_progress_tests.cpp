// The window while the chosen file is read through, on a file of 8 GiB: the
// status line tells how far the read has come, the window answers all the
// while, takes no clicks, drop or close meanwhile, and the choice ends as it
// would on a small file. The files are sparse: all zeros, taking no room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/dialogs.h"
#include "driver/probe_query.h"
#include "driver/window_query.h"
#include "driver/wine_settings.h"
#include "host/wide_text.h"
#include "patch/check_block.h"
#include "patch/crc32.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

// Long enough to read that the progress shows for a while on a fast machine.
constexpr uint64_t kHuge = uint64_t{8} << 30;
constexpr uint64_t kLarge = uint64_t{1} << 30;

const std::string kWaiting = "         Статус: ожидание...";
const std::string kChosen = "Статус: файл выбран!";
const std::string kReadingLead = "Статус: проверка... ";

// A file of this many zero bytes that takes no room on the disk.
bool MakeSparseFile(const std::string& path, uint64_t size) {
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool made = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return made;
}

// CRC-32 of this many zero bytes without reading them: feeding a zero byte
// changes the CRC state linearly, so the change for n bytes is the change for
// one byte raised to the n-th power, in log n squarings.
using Change = std::vector<uint32_t>;  // the image of each of the state's 32 bits

uint32_t Apply(const Change& change, uint32_t state) {
  uint32_t image = 0;
  for (int bit = 0; bit < 32; ++bit)
    if (state & (uint32_t{1} << bit)) image ^= change[bit];
  return image;
}

Change Twice(const Change& change) {
  Change twice(32);
  for (int bit = 0; bit < 32; ++bit) twice[bit] = Apply(change, change[bit]);
  return twice;
}

// The CRC state after this many more zero bytes.
uint32_t ThroughZeros(uint32_t state, uint64_t count) {
  Change step(32);
  for (int bit = 0; bit < 32; ++bit) {
    uint32_t image = uint32_t{1} << bit;
    for (int i = 0; i < 8; ++i) image = (image >> 1) ^ ((image & 1) ? 0xEDB88320u : 0);
    step[bit] = image;
  }
  for (; count != 0; count >>= 1, step = Twice(step))
    if (count & 1) state = Apply(step, state);
  return state;
}

uint32_t Crc32OfZeros(uint64_t count) {
  return Crc32Final(ThroughZeros(kCrc32Initial, count));
}

// The sample payload laid over kHuge zeros: its bytes, then zeros.
const std::string kPatchedHead = std::string(2, '\0') + "aX" + std::string(12, '\0') +
                                 std::string(17, 'z') + std::string(7, '\0') + "end";

uint32_t Crc32OfPatchedZeros(uint64_t size) {
  const uint32_t head = Crc32Update(kCrc32Initial,
                                    reinterpret_cast<const uint8_t*>(kPatchedHead.data()),
                                    kPatchedHead.size());
  return Crc32Final(ThroughZeros(head, size - kPatchedHead.size()));
}

// The whole file read through: its CRC-32 and its first bytes.
std::optional<std::pair<uint32_t, std::string>> Crc32AndHeadOf(const std::string& path) {
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<uint8_t> buffer(4 << 20);
  std::string head;
  uint32_t state = kCrc32Initial;
  DWORD got = 0;
  bool read = true;
  while ((read = ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                          nullptr)) && got != 0) {
    if (head.empty()) head.assign(buffer.begin(), buffer.begin() + std::min<DWORD>(got, 64));
    state = Crc32Update(state, buffer.data(), got);
  }
  CloseHandle(file);
  if (!read) return std::nullopt;
  return std::make_pair(Crc32Final(state), head);
}

TEST(Crc32OfZerosTest, IsTheCrcOfZeroBytes) {
  const std::vector<uint8_t> zeros(3 * 1024 * 1024 + 5);
  for (size_t count : {size_t{0}, size_t{1}, size_t{1000}, zeros.size()})
    EXPECT_EQ(Crc32OfZeros(count), Crc32Of(zeros.data(), count)) << count;
  std::vector<uint8_t> patched(zeros.size());
  std::copy(kPatchedHead.begin(), kPatchedHead.end(), patched.begin());
  EXPECT_EQ(Crc32OfPatchedZeros(patched.size()), Crc32Of(patched.data(), patched.size()));
}

std::string Described(uint64_t size) {
  char crc[9];
  snprintf(crc, sizeof crc, "%08X", Crc32OfZeros(size));
  return std::to_string(size) + " байт, CRC32 " + crc;
}

// The percentage of a progress status, or -1 for another status.
int ShownPercent(const std::string& status) {
  if (status.rfind(kReadingLead, 0) != 0 || status.back() != '%') return -1;
  return std::stoi(status.substr(kReadingLead.size()));
}

// Where a sparse file reads fast: Linux's shared memory, where its holes read
// without filling memory (on a disk a first read of 4 GiB of holes takes
// seconds); the test's own folder elsewhere.
std::string SparseFolder(const TestFolder& folder) {
  const std::string shared = "Z:\\dev\\shm";
  if (!RunsUnderWine() || !Exists(shared)) return folder.Folder();
  const std::string own = shared + "\\tesselk-" + folder.Tag();
  return MakeFolder(own) ? own : folder.Folder();
}

// A patch executable for a file of kHuge zeros.
class ReadProgressTest : public testing::Test, protected PatchFolders {
 protected:
  ReadProgressTest() {
    CheckBlock block;
    block.HasFingerprints = true;
    block.Original = {kHuge, Crc32OfZeros(kHuge)};
    block.Patched = {kHuge, Crc32OfPatchedZeros(kHuge)};
    PlacePatchProgram(exe_, kSamplePayload + CheckBlockText(block));
  }

  ~ReadProgressTest() override {
    if (sparseFolder_ != folder_.Folder()) RemoveTree(sparseFolder_);
  }

  // Answers within 200 ms, as a window that is not hung does.
  static bool Answers(HWND window) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 200, &result) != 0;
  }

  const std::string sparseFolder_ = SparseFolder(folder_);
  const std::string zeros_ = sparseFolder_ + "\\zeros.dat";
  const std::string argument_ = "\"" + zeros_ + "\"";
};

TEST_F(ReadProgressTest, ShowsHowFarTheChoiceHasReadAndTakesNothingMeanwhile) {
  ASSERT_TRUE(MakeSparseFile(zeros_, kHuge));
  const std::string other = dataFolder_ + "\\other.dat";
  ASSERT_TRUE(WriteFile(other, kSampleOriginal));

  PatchRun run(exe_, exeFolder_, argument_);
  const MainFormView& form = run.Form();
  std::vector<int> shown;
  int unanswered = 0;
  bool triedInput = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!Answers(form.window)) ++unanswered;
        const std::string status = form.Status();
        if (const int percent = ShownPercent(status); percent >= 0) {
          if (shown.empty() || shown.back() != percent) shown.push_back(percent);
          if (!triedInput) {
            // What a user might do meanwhile; none of it is taken.
            triedInput = true;
            run.Session().Click(form.patchButton);
            run.Session().Click(form.backupCheck);
            DropFiles(form.window, {other});
          }
        }
        return status == kChosen;
      },
      Milliseconds(120000)))
      << "the status reads " << form.Status();
  EXPECT_EQ(unanswered, 0);
  ASSERT_FALSE(shown.empty()) << "no progress was shown";
  EXPECT_TRUE(triedInput);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_LT(shown[i - 1], shown[i]);
  EXPECT_LT(shown.back(), 100);

  // The click, the tick and the drop came to nothing: no notice, no apply,
  // the box as it was; the choice stands.
  AwaitPostedMessages(form.window);
  EXPECT_FALSE(WaitForMessageBox(run.ProcessId(), Milliseconds(300)).has_value());
  EXPECT_EQ(form.Status(), kChosen);
  EXPECT_TRUE(IsWindowEnabled(form.patchButton));
  EXPECT_FALSE(IsChecked(form.backupCheck));
  EXPECT_EQ(run.CloseAndWait(), 0);
  EXPECT_EQ(std::filesystem::file_size(FsPath(zeros_)), kHuge);
  EXPECT_FALSE(Exists(zeros_ + "_backup"));
}

// The apply's reads of the huge file (its check, the result foreseen, the
// read-back) keep the window answering and show their progress; the result
// is the patched file, byte for byte.
TEST_F(ReadProgressTest, ShowsHowFarTheApplyHasReadAndPatchesByteForByte) {
  ASSERT_TRUE(MakeSparseFile(zeros_, kHuge));
  PatchRun run(exe_, exeFolder_, argument_);
  const MainFormView& form = run.Form();
  ASSERT_TRUE(WaitUntil([&] { return form.Status() == kChosen; }, Milliseconds(120000)))
      << "the status reads " << form.Status();

  bool progressShown = false;
  int unanswered = 0;
  run.Session().Click(form.patchButton);
  const auto notices = run.Session().DismissNoticesUntil(
      [&] {
        if (!Answers(form.window)) ++unanswered;
        progressShown = progressShown || ShownPercent(form.Status()) >= 0;
        return form.Status() == "      Статус: выполнено!";
      },
      Milliseconds(180000));
  ASSERT_EQ(notices.size(), 1u) << "the status reads " << form.Status();
  EXPECT_EQ(notices[0].text, "Операция завершена!");
  EXPECT_EQ(unanswered, 0);
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(run.CloseAndWait(), 0);

  EXPECT_EQ(std::filesystem::file_size(FsPath(zeros_)), kHuge);
  const auto read = Crc32AndHeadOf(zeros_);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->first, Crc32OfPatchedZeros(kHuge));
  EXPECT_EQ(read->second, kPatchedHead + std::string(64 - kPatchedHead.size(), '\0'));
  EXPECT_FALSE(Exists(zeros_ + "_journal"));
}

// A close request during the read is carried out once the choice is over,
// with its notice shown and answered first.
TEST_F(ReadProgressTest, CloseDuringTheReadWaitsForTheChoiceToEnd) {
  ASSERT_TRUE(MakeSparseFile(zeros_, kLarge));
  PatchRun run(exe_, exeFolder_, argument_);
  run.Session().Close();
  std::optional<MessageBoxInfo> notice;
  WaitUntil(
      [&] { return (notice = FindMessageBox(run.ProcessId())) || !run.Session().IsRunning(); },
      Milliseconds(60000));
  ASSERT_TRUE(notice.has_value()) << "the program ended without the choice's notice";
  EXPECT_EQ(notice->text, "Выбранный файл не подходит для этого патча!\r\nОжидается: " +
                              Described(kHuge) + "\r\nВыбран: " + Described(kLarge));
  EXPECT_TRUE(run.Session().IsRunning());
  ASSERT_TRUE(DismissMessageBox(*notice));
  const auto status = run.Session().WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end after the choice";
  EXPECT_EQ(*status, 0u);
  EXPECT_FALSE(Exists(WorkingCopyFolderOf(run.ProcessId())));
}

}  // namespace
}  // namespace e2e
