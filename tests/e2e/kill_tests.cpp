// "Патчить!" in the real program ended at one of its calls that change a
// file, as a crash or the task manager ends it: the probe library counts the
// calls inside the program (its imports of kernel32, see window_probe.h) and
// ends it at the armed one. Then the program is started again and the same
// file chosen: the file must be the original or the result, byte for byte,
// with nothing beside it but a complete backup and nothing of the program's
// left in the temporary folder. Every call is tried natively
// (tests/faults/kill_matrix_test.cpp); here a sample of them, a program
// start each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/probe_query.h"
#include "driver/window_query.h"
#include "patch/check_block.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

const std::string kWaiting = "         Статус: ожидание...";
const std::string kChosen = "Статус: файл выбран!";
const std::string kDone = "      Статус: выполнено!";
const std::string kBackupMade = "Создана резервная копия файла: game.dat_backup";
const std::string kFinished = "Операция завершена!";

// As natively: records 10,000 bytes apart, each a window of its own (every
// seventh with a neighbour in its window, every fifth a run), and one past
// the end, so that the file grows first.
constexpr uint32_t kStride = 10000;
constexpr uint32_t kSpots = 70;

struct PatchCase {
  std::string original;
  std::string payload;  // with its check block
  std::string result;
};

PatchCase MakePatchCase() {
  PatchCase c;
  std::mt19937 generator(7001);
  c.original.resize(kStride * kSpots);
  for (char& byte : c.original) byte = static_cast<char>(generator());
  c.result = c.original;
  IpsPayload payload;
  const auto data = [&](uint32_t at, const std::string& bytes) {
    payload.Data(at, bytes);
    if (c.result.size() < at + bytes.size()) c.result.resize(at + bytes.size(), '\0');
    c.result.replace(at, bytes.size(), bytes);
  };
  for (uint32_t spot = 0; spot < kSpots; ++spot) {
    const uint32_t at = spot * kStride + 17;
    if (spot % 5 == 0) {
      payload.Run(at, 300, static_cast<uint8_t>(spot));
      c.result.replace(at, 300, std::string(300, static_cast<char>(spot)));
    } else {
      data(at, std::string(24, static_cast<char>(0xA0 + spot % 50)));
    }
    if (spot % 7 == 3) data(at + 1000, "neighbour");
  }
  data(kStride * kSpots + 100, "past the end");
  CheckBlock block;
  block.HasFingerprints = true;
  block.Original = FingerprintOf(c.original);
  block.Patched = FingerprintOf(c.result);
  c.payload = payload.Bytes() + CheckBlockText(block);
  return c;
}

const PatchCase& Case() {
  static const PatchCase c = MakePatchCase();
  return c;
}

std::vector<std::string> Texts(const std::vector<MessageBoxInfo>& boxes) {
  std::vector<std::string> texts;
  for (const auto& box : boxes) texts.push_back(box.text);
  return texts;
}

// The file a call changes: the second of two names (a copy's target), else its only one.
std::string ChangedFile(const FileCall& call) {
  const size_t bar = call.target.find('|');
  return bar == std::string::npos ? call.target : call.target.substr(bar + 1);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// In the temporary folder, a folder "tesselk-" and a process number.
bool IsWorkingCopy(const std::string& path) {
  const std::string lead = "\\tesselk-";
  for (size_t at = path.find(lead); at != std::string::npos; at = path.find(lead, at + 1)) {
    const size_t next = at + lead.size();
    if (next < path.size() && path[next] >= '0' && path[next] <= '9') return true;
  }
  return false;
}

std::string Describe(const FileCall& call) {
  std::string text = call.call;
  if (call.position >= 0 && call.call == "WriteFile") {
    text += " " + std::to_string(call.size) + " bytes at " + std::to_string(call.position) + " of";
  }
  return text + " " + call.target;
}

// Where the apply is ended: before call k, or right after it.
struct Sample {
  uint32_t k;
  bool after;
  std::string call;  // described
};

// What is wrong with the files after a restart.
struct Faults {
  std::vector<std::string> beside;     // in the file and beside it
  std::vector<std::string> temporary;  // in the temporary folder
};

class KillTest : public testing::Test, protected PatchFolders {
 protected:
  KillTest() {
    PlacePatchProgram(exe_, Case().payload);
    WriteFile(original_, Case().original);
    temporaryBefore_ = FolderEntries(TemporaryFolder());
  }

  ~KillTest() override { RemoveLeftovers(); }

  // What an ended program left in the temporary folder.
  void RemoveLeftovers() const {
    for (const std::string& name : FolderEntries(TemporaryFolder())) {
      if (Left(name)) RemoveTree(TemporaryFolder() + "\\" + name);
    }
  }

  bool Left(const std::string& temporaryName) const {
    return std::find(temporaryBefore_.begin(), temporaryBefore_.end(), temporaryName) ==
           temporaryBefore_.end();
  }

  // "Выбрать файл" with the original, every box the choice shows dismissed:
  // their texts. The choice ends taken or refused.
  std::vector<std::string> Choose(PatchRun& run) {
    if (!run.ChooseFile(original_)) {
      ADD_FAILURE() << "no open-file dialog";
      return {};
    }
    return Texts(run.Session().DismissNoticesUntil([&] {
      const std::string status = run.Form().Status();
      return status == kChosen || (status == kWaiting && !IsWindowEnabled(run.Form().patchButton));
    }));
  }

  void ChooseTaken(PatchRun& run) {
    EXPECT_EQ(Choose(run), std::vector<std::string>{});
    ASSERT_EQ(run.Form().Status(), kChosen);
    // A posted click on a control of a window that a closed notice left
    // inactive may be lost under Wine: the activation it causes moves the
    // focus, and with it the button's capture. A user's click activates the
    // window first; the driver clicks again.
    for (int attempt = 0; attempt < 3 && !IsChecked(run.Form().backupCheck); ++attempt) {
      run.Session().Click(run.Form().backupCheck);
      WaitUntil([&] { return IsChecked(run.Form().backupCheck); }, Milliseconds(3000));
    }
    ASSERT_TRUE(IsChecked(run.Form().backupCheck));
  }

  // "Патчить!" ended at the armed call; the program is gone afterwards.
  void PatchEndedAt(PatchRun& run, WriteKill& kill, const Sample& sample) {
    kill.Arm(sample.k, sample.after);
    run.Session().Click(run.Form().patchButton);
    run.Session().DismissNoticesUntil([&] { return !run.Session().IsRunning(); });
    EXPECT_EQ(run.Session().WaitForExit(), WriteKill::KilledExitCode()) << sample.call;
    EXPECT_EQ(kill.Count(), sample.k) << sample.call;
  }

  // The files as before the first apply: the original without a backup,
  // nothing left in the temporary folder.
  void PutBackTheOriginal() {
    WriteFile(original_, Case().original);
    RemoveIfPresent(backup_);
    RemoveLeftovers();
  }

  // What is wrong with the files; nothing when all is well.
  Faults FaultsNow() const {
    Faults faults;
    const std::string now = ReadText(original_);
    if (now != Case().original && now != Case().result) {
      faults.beside.push_back("the file is neither the original nor the result (" +
                              std::to_string(now.size()) + " bytes)");
    }
    for (const std::string& name : FolderEntries(dataFolder_)) {
      if (name == "game.dat") continue;
      if (name == "game.dat_backup") {
        if (ReadText(backup_) != Case().original)
          faults.beside.push_back("the backup is not whole");
        continue;
      }
      faults.beside.push_back("left beside the file: " + name);
    }
    for (const std::string& name : FolderEntries(exeFolder_)) {
      if (name != "fix.exe") faults.beside.push_back("left beside the patch executable: " + name);
    }
    for (const std::string& name : FolderEntries(TemporaryFolder())) {
      if (Left(name)) faults.temporary.push_back("left in the temporary folder: " + name);
    }
    return faults;
  }

  void RunTheSample();

  // Counts an apply with a backup to its end in a run whose file is chosen.
  std::vector<FileCall> CountedApply(PatchRun& run) {
    WriteKill kill(run.Form().window);
    kill.Arm(0);
    const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
    EXPECT_EQ(Texts(boxes), (std::vector<std::string>{kBackupMade, kFinished}));
    EXPECT_TRUE(ReadText(original_) == Case().result) << "the apply did not make the result";
    return kill.Calls();
  }

  std::vector<std::string> temporaryBefore_;
};

int WritesOfTheFile(const std::vector<FileCall>& calls) {
  int writes = 0;
  for (const FileCall& call : calls) {
    writes += call.call == "WriteFile" && EndsWith(call.target, "\\game.dat") ? 1 : 0;
  }
  return writes;
}

// The probe itself: it counts a whole apply's calls, and a program ended
// before the first call that changes the file leaves it as it was.
TEST_F(KillTest, TheProbeCountsAnApplysCallsAndEndsTheProgramAtOne) {
  PatchRun run(exe_, exeFolder_);
  ChooseTaken(run);
  const std::vector<FileCall> calls = CountedApply(run);
  std::printf("the apply makes %zu calls:\n", calls.size());
  for (const FileCall& call : calls) {
    if (call.call != "WriteFile") std::printf("  %s\n", Describe(call).c_str());
  }
  std::printf("  and %d WriteFile on the file\n", WritesOfTheFile(calls));
  EXPECT_GE(WritesOfTheFile(calls), 64);
  for (const FileCall& call : calls) {
    EXPECT_FALSE(call.target.empty()) << call.call;
    if (call.call == "WriteFile") {
      EXPECT_GE(call.position, 0);
    }
  }

  const auto first = std::find_if(calls.begin(), calls.end(), [](const FileCall& call) {
    return EndsWith(ChangedFile(call), "\\game.dat");
  });
  ASSERT_NE(first, calls.end());
  PutBackTheOriginal();
  ChooseTaken(run);
  WriteKill kill(run.Form().window);
  PatchEndedAt(run, kill,
               {static_cast<uint32_t>(first - calls.begin() + 1), false, Describe(*first)});
  EXPECT_TRUE(ReadText(original_) == Case().original);
}

// The calls to end the apply at: the first; right after the backup; the
// first call on the file, the middle and last write of it and right after
// that; the middle call on anything else (a journal, say); the last call.
std::vector<Sample> SamplesOf(const std::vector<FileCall>& calls) {
  std::vector<Sample> samples;
  const auto add = [&](size_t index, bool after) {
    if (index >= calls.size()) return;
    const uint32_t k = static_cast<uint32_t>(index + 1);
    for (const Sample& sample : samples) {
      if (sample.k == k && sample.after == after) return;
    }
    samples.push_back({k, after, Describe(calls[index])});
  };
  std::vector<size_t> onTheFile, writes, backup, elsewhere;
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string changed = ChangedFile(calls[i]);
    if (EndsWith(changed, "\\game.dat")) {
      onTheFile.push_back(i);
      if (calls[i].call == "WriteFile") writes.push_back(i);
    } else if (EndsWith(changed, "\\game.dat_backup")) {
      backup.push_back(i);
    } else if (!IsWorkingCopy(changed)) {
      elsewhere.push_back(i);
    }
  }
  add(0, false);
  if (!backup.empty()) add(backup.back(), true);
  if (!onTheFile.empty()) add(onTheFile.front(), false);
  if (!writes.empty()) {
    add(writes[writes.size() / 2], false);
    add(writes.back(), false);
    add(writes.back(), true);
  }
  if (!elsewhere.empty()) add(elsewhere[elsewhere.size() / 2], false);
  add(calls.size() - 1, false);
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
    return a.k != b.k ? a.k < b.k : !a.after && b.after;
  });
  return samples;
}

// One sample's outcome: where the apply was ended, the boxes the next
// choice showed, and what was wrong with the files then.
struct Judged {
  std::string line;
  Faults faults;
};
// The sample runs once and two tests judge it.
std::optional<std::vector<Judged>> judgedSamples;

void KillTest::RunTheSample() {
  if (judgedSamples) return;
  judgedSamples.emplace();
  std::vector<Sample> samples;
  {
    // The first run counts a whole apply, then is ended at the first sample.
    PatchRun run(exe_, exeFolder_);
    ChooseTaken(run);
    const std::vector<FileCall> calls = CountedApply(run);
    samples = SamplesOf(calls);
    ASSERT_FALSE(samples.empty());
    PutBackTheOriginal();
    ChooseTaken(run);
    WriteKill kill(run.Form().window);
    PatchEndedAt(run, kill, samples[0]);
  }
  for (size_t i = 1; i <= samples.size(); ++i) {
    // Started again: the same file chosen, what the files hold judged; then
    // the original put back and the apply ended at the next sample.
    PatchRun run(exe_, exeFolder_);
    const std::vector<std::string> boxes = Choose(run);
    const Sample& judged = samples[i - 1];
    std::string line = std::string(judged.after ? "after" : "before") + " call " +
                       std::to_string(judged.k) + " (" + judged.call + "):";
    for (const std::string& box : boxes) line += " [" + box + "]";
    judgedSamples->push_back({line, FaultsNow()});
    if (i == samples.size()) {
      EXPECT_EQ(run.CloseAndWait(), 0);
      break;
    }
    PutBackTheOriginal();
    ChooseTaken(run);
    WriteKill kill(run.Form().window);
    PatchEndedAt(run, kill, samples[i]);
  }
  for (const Judged& judged : *judgedSamples) {
    std::string line = judged.line;
    for (const auto* faults : {&judged.faults.beside, &judged.faults.temporary}) {
      for (const std::string& fault : *faults) line += " " + fault + ";";
    }
    std::printf("%s\n", line.c_str());
  }
}

std::string FaultyLines(std::vector<std::string> Faults::*which) {
  std::string faulty;
  for (const Judged& judged : *judgedSamples) {
    const std::vector<std::string>& faults = judged.faults.*which;
    if (faults.empty()) continue;
    faulty += "  " + judged.line;
    for (const std::string& fault : faults) faulty += " " + fault + ";";
    faulty += "\n";
  }
  return faulty;
}

TEST_F(KillTest, AnApplyEndedAtASampleOfCallsLeavesTheOriginalOrTheResult) {
  RunTheSample();
  const std::string faulty = FaultyLines(&Faults::beside);
  EXPECT_TRUE(faulty.empty()) << "samples with faults:\n" << faulty;
}

TEST_F(KillTest, AnApplyEndedAtASampleOfCallsLeavesNothingInTheTemporaryFolder) {
  RunTheSample();
  const std::string faulty = FaultyLines(&Faults::temporary);
  EXPECT_TRUE(faulty.empty()) << "samples with faults:\n" << faulty;
}

}  // namespace
}  // namespace e2e
