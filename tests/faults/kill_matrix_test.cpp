// "Патчить!" ended at every call that changes a file, as a crash or the
// task manager ends the program: the working copy, the journal, the
// original's backup, the growth of the file and each of its windows,
// whatever the apply writes. Then the program is started again and the same
// file chosen. After that the file is the original or the result, byte for
// byte, and beside it there is nothing but a complete backup (when one was
// asked for) and what was there before; and the temporary folder holds
// nothing. The same when that second choice is itself ended at each of its
// calls and a third one follows; and the same for the choice of a patched
// file that gives the original back from its backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/exception.h"
#include "fault_scene.h"
#include "ips_model.h"
#include "kill_matrix.h"
#include "kill_switch.h"
#include "patch/check_block.h"
#include "patch/operations.h"
#include "payload_bytes.h"
#include "scripted_window.h"
#include "test_files.h"

namespace {

using kill_matrix::Ending;
using kill_matrix::Fault;
using kill_switch::Arming;

const std::string kDone = "Операция завершена!";
const std::string kOriginalName = "data/game.dat";
const std::string kBackupName = "data/game.dat_backup";
const std::string kLeftInTheTemporaryFolder = "left in the temporary folder";

// Records 10,000 bytes apart, more than the writer's largest gap, so that
// each is a window of its own; every seventh has a neighbour close enough to
// share its window (which is then read first), every fifth is a run; one
// record past the end makes the file grow first.
constexpr uint32_t kStride = 10000;
constexpr uint32_t kSpots = 70;
constexpr uint32_t kOriginalSize = kStride * kSpots;

Bytes OriginalBytes() {
  std::mt19937 generator(7001);
  Bytes bytes(kOriginalSize);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

Bytes PatchPayload() {
  std::vector<Bytes> records;
  for (uint32_t spot = 0; spot < kSpots; ++spot) {
    const uint32_t at = spot * kStride + 17;
    if (spot % 5 == 0) {
      records.push_back(RunRecord(at, 300, static_cast<uint8_t>(spot)));
    } else {
      records.push_back(DataRecord(at, Bytes(24, static_cast<uint8_t>(0xA0 + spot % 50))));
    }
    if (spot % 7 == 3) records.push_back(DataRecord(at + 1000, BytesOf("neighbour")));
  }
  records.push_back(DataRecord(kOriginalSize + 100, BytesOf("past the end")));
  return Payload(records);
}

struct KillCase {
  const char* name;
  bool backup;
  bool checkBlock;
  // The file is the result and its backup the original: the run is the
  // choice that gives the original back from the backup, asked yes.
  bool wayBack = false;
};
void PrintTo(const KillCase& c, std::ostream* out) {
  *out << c.name;
}

const KillCase kCases[] = {
    {"Plain", false, false},
    {"WithBackup", true, false},
    {"WithCheckBlock", false, true},
    {"WithBackupAndCheckBlock", true, true},
    {"WayBackFromTheBackup", true, true, true},
};

// The first difference, for a fault's detail.
std::string FirstDifference(const Bytes& got, const Bytes& want) {
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " bytes, not " + std::to_string(want.size());
  }
  // memcmp over blocks first: a byte loop of a debug build is slow for a large file.
  constexpr size_t kBlock = 4096;
  size_t at = 0;
  while (at < got.size() &&
         std::memcmp(got.data() + at, want.data() + at, std::min(kBlock, got.size() - at)) == 0) {
    at += kBlock;
  }
  if (at >= got.size()) return "the same";
  while (got[at] == want[at]) ++at;
  return "differs at byte " + std::to_string(at);
}

bool IsTheFile(const std::string& target) {
  return target.ends_with("/data/game.dat");
}

// In the scene's temporary folder, a folder "tesselk-" and a process number.
bool IsWorkingCopy(const std::string& target) {
  const std::string lead = "/tmp/tesselk-";
  for (size_t at = target.find(lead); at != std::string::npos; at = target.find(lead, at + 1)) {
    const size_t next = at + lead.size();
    if (next < target.size() && std::isdigit(static_cast<unsigned char>(target[next]))) return true;
  }
  return false;
}

class KillMatrixTest : public testing::TestWithParam<KillCase> {
 protected:
  KillMatrixTest()
      : original_(OriginalBytes()), exe_(Exe(GetParam().checkBlock)), result_(ResultOf(exe_)) {}

  Bytes ResultOf(const Bytes& exe) const {
    return model::Applied(original_, model::ReadStream(exe, *model::FindMarker(exe) + 9).records);
  }

  Bytes Exe(bool checkBlock) const {
    const Bytes plain = PatchExecutable(PatchPayload());
    if (!checkBlock) return plain;
    CheckBlock block;
    block.HasFingerprints = true;
    block.Original = FingerprintOf(original_);
    block.Patched = FingerprintOf(ResultOf(plain));
    return Join({plain, BytesOf(CheckBlockText(block))});
  }

  const kill_matrix::Matrix& ApplyMatrix();
  const std::vector<std::pair<uint32_t, kill_matrix::Matrix>>& RestartMatrices();

  kill_matrix::Plan MakePlan() {
    return kill_matrix::Plan{
        .arrange = [this] { Arrange(); },
        .run = [this](const Arming& arming) { return Apply(arming); },
        .restart = [this](const Arming& arming) { return ChooseAgain(arming); },
        .judge = [this] { return Judge(); },
        // A write into the file torn halfway is put back like one not made;
        // the other files' torn writes are each a case of their own.
        .tears = [](const kill_switch::Call& call) { return !IsTheFile(call.target); },
        .capture = [this] { return Capture(); },
    };
  }

  // The scene's files as they are now, and what puts them back so.
  std::function<void()> Capture() {
    return [this, taken = scene_->Take()] {
      const Picture now = scene_->Take();
      for (auto name = now.rbegin(); name != now.rend(); ++name) {
        if (!taken.contains(name->first)) RemoveTree(scene_->Path(name->first));
      }
      for (const auto& [name, bytes] : taken) {
        if (!bytes) {
          scene_->MakeFolder(name);
        } else if (now.find(name) == now.end() || now.at(name) != bytes) {
          scene_->Write(name, *bytes);
        }
      }
    };
  }

  // A fresh scene for each row: what a killed run left goes with the old one.
  void Arrange() {
    scene_.reset();
    scene_.emplace(Placement::Local);
    scene_->Write("exe/fix.exe", exe_);
    scene_->Write(kOriginalName, GetParam().wayBack ? result_ : original_);
    if (GetParam().wayBack) scene_->Write(kBackupName, original_);
    scene_->Write("data/readme.txt", BytesOf("a file beside the original"));
    before_ = scene_->Take();
  }

  // "Выбрать файл", then "Патчить!", ended where armed.
  Ending Apply(const Arming& arming) {
    ScriptedWindow window;
    Session session = scene_->NewSession();
    window.CheckBackup(GetParam().backup);
    window.WillAnswer(scene_->Path(kOriginalName));
    if (GetParam().wayBack) {
      window.WillAnswerYesNo(true);
      kill_switch::Arm(arming);
      try {
        ChooseAndList(window, session);
      } catch (const Exception&) {
        return Ending::Raised;
      }
      kill_switch::Disarm();
      return session.FileChosen() ? Ending::Completed : Ending::Unfinished;
    }
    try {
      ChooseAndList(window, session);
      if (!session.FileChosen()) return Ending::Unfinished;
      kill_switch::Arm(arming);
      ApplyPatch(window, session);
    } catch (const Exception&) {
      return Ending::Raised;
    }
    kill_switch::Disarm();
    const std::vector<std::string> notices = window.Notices();
    return !notices.empty() && notices.back() == kDone ? Ending::Completed : Ending::Unfinished;
  }

  // The program started again: "Выбрать файл" with the same file.
  Ending ChooseAgain(const Arming& arming) {
    ScriptedWindow window;
    Session session = scene_->NewSession();
    window.WillAnswer(scene_->Path(kOriginalName));
    kill_switch::Arm(arming);
    try {
      ChooseAndList(window, session);
    } catch (const Exception&) {
      return Ending::Raised;
    }
    kill_switch::Disarm();
    return Ending::Completed;
  }

  std::vector<Fault> Judge() const {
    std::vector<Fault> faults;
    const Picture after = scene_->Take();
    const auto file = after.find(kOriginalName);
    if (file == after.end() || !file->second) {
      faults.push_back({"the file is gone", ""});
    } else if (*file->second != original_ && *file->second != result_) {
      faults.push_back({"the file is neither the original nor the result",
                        "against the original " + FirstDifference(*file->second, original_) +
                            ", against the result " + FirstDifference(*file->second, result_)});
    }
    for (const auto& [name, bytes] : after) {
      if (name == kOriginalName) continue;
      if (name == kBackupName && GetParam().backup) {
        if (!bytes || *bytes != original_) {
          faults.push_back(
              {"the backup is not the original", bytes ? FirstDifference(*bytes, original_) : ""});
        }
        continue;
      }
      const auto was = before_.find(name);
      if (was == before_.end()) {
        faults.push_back(
            {name.starts_with("tmp/") ? kLeftInTheTemporaryFolder : "left beside the patch's files",
             name});
      } else if (was->second != bytes) {
        faults.push_back({"changed", name});
      }
    }
    for (const auto& [name, bytes] : before_) {
      if (!after.contains(name)) faults.push_back({"gone", name});
    }
    return faults;
  }

  const Bytes original_;
  const Bytes exe_;
  const Bytes result_;
  std::optional<FaultScene> scene_;
  Picture before_;
};

// What the calls wrote to, for the report: the original, its backup, the
// working copy and anything else (a journal, say).
std::string CallsByTarget(const std::vector<kill_switch::Call>& log) {
  int original = 0, backup = 0, workingCopy = 0, other = 0;
  for (const kill_switch::Call& call : log) {
    if (IsTheFile(call.target)) {
      ++original;
    } else if (call.target.ends_with("/data/game.dat_backup")) {
      ++backup;
    } else if (IsWorkingCopy(call.target)) {
      ++workingCopy;
    } else {
      ++other;
    }
  }
  return std::to_string(original) + " on the file, " + std::to_string(backup) + " on its backup, " +
         std::to_string(workingCopy) + " on the working copy, " + std::to_string(other) +
         " elsewhere";
}

int WritesOfTheFile(const std::vector<kill_switch::Call>& log) {
  int writes = 0;
  for (const kill_switch::Call& call : log) {
    writes += IsTheFile(call.target) && call.position >= 0 ? 1 : 0;
  }
  return writes;
}

// The calls whose kill the choice's own kills are tried after: the middle
// write of the file (its journal whole, the file in part) and the middle
// call on neither the file nor the working copy (a journal or a backup
// being written).
std::vector<uint32_t> RestartPoints(const std::vector<kill_switch::Call>& log) {
  std::vector<uint32_t> writes, elsewhere;
  for (uint32_t k = 1; k <= log.size(); ++k) {
    const kill_switch::Call& call = log[k - 1];
    if (IsTheFile(call.target)) {
      if (call.position >= 0) writes.push_back(k);
    } else if (!IsWorkingCopy(call.target)) {
      elsewhere.push_back(k);
    }
  }
  std::vector<uint32_t> points;
  if (!elsewhere.empty()) points.push_back(elsewhere[elsewhere.size() / 2]);
  if (!writes.empty()) points.push_back(writes[writes.size() / 2]);
  std::sort(points.begin(), points.end());
  return points;
}

// Each case's matrices are made once and judged by two tests: the file and
// what lies beside it, and the temporary folder.
struct Matrices {
  std::optional<kill_matrix::Matrix> apply;
  std::optional<std::vector<std::pair<uint32_t, kill_matrix::Matrix>>>
      restarts;  // by the call the apply ended at
};
std::map<std::string, Matrices> made;

const kill_matrix::Matrix& KillMatrixTest::ApplyMatrix() {
  std::optional<kill_matrix::Matrix>& matrix = made[GetParam().name].apply;
  if (!matrix) {
    matrix =
        kill_matrix::KillAtEveryCall(MakePlan(), kill_matrix::Moments::AlsoHalfwayAndAfterLast);
    std::printf("%s: the apply makes %u calls (%s), %zu rows\n", GetParam().name, matrix->calls,
                CallsByTarget(matrix->log).c_str(), matrix->rows.size());
  }
  return *matrix;
}

const std::vector<std::pair<uint32_t, kill_matrix::Matrix>>& KillMatrixTest::RestartMatrices() {
  auto& matrices = made[GetParam().name].restarts;
  if (!matrices) {
    matrices.emplace();
    const std::vector<kill_switch::Call>& log = ApplyMatrix().log;
    for (const uint32_t killedAt : RestartPoints(log)) {
      matrices->emplace_back(killedAt, kill_matrix::KillRestartAtEveryCall(MakePlan(), killedAt));
      std::printf("%s: after the apply ended before call %u (%s), the choice makes %u calls (%s)\n",
                  GetParam().name, killedAt, kill_switch::Describe(log[killedAt - 1]).c_str(),
                  matrices->back().second.calls,
                  CallsByTarget(matrices->back().second.log).c_str());
    }
  }
  return *matrices;
}

bool InTheTemporaryFolder(const Fault& fault) {
  return fault.what == kLeftInTheTemporaryFolder;
}

bool BesideTheFile(const Fault& fault) {
  return !InTheTemporaryFolder(fault);
}

TEST_P(KillMatrixTest, AnApplyEndedAtAnyCallLeavesTheOriginalOrTheResult) {
  const kill_matrix::Matrix& matrix = ApplyMatrix();
  EXPECT_GE(WritesOfTheFile(matrix.log), 64) << "the patch should write 64 windows at least";
  const std::string faulty =
      kill_matrix::FaultyRows(kill_matrix::OnlyFaults(matrix, BesideTheFile));
  EXPECT_TRUE(faulty.empty()) << "rows with faults:\n" << faulty;
}

TEST_P(KillMatrixTest, AnApplyEndedAtAnyCallLeavesNothingInTheTemporaryFolder) {
  const std::string faulty =
      kill_matrix::FaultyRows(kill_matrix::OnlyFaults(ApplyMatrix(), InTheTemporaryFolder));
  EXPECT_TRUE(faulty.empty()) << "rows with faults:\n" << faulty;
}

TEST_P(KillMatrixTest, AChoiceEndedAtAnyCallAfterAnEndedApplyLeavesTheOriginalOrTheResult) {
  for (const auto& [killedAt, matrix] : RestartMatrices()) {
    const std::string faulty =
        kill_matrix::FaultyRows(kill_matrix::OnlyFaults(matrix, BesideTheFile));
    EXPECT_TRUE(faulty.empty()) << "after the apply ended before call " << killedAt
                                << ", rows with faults:\n"
                                << faulty;
  }
}

TEST_P(KillMatrixTest, AChoiceEndedAtAnyCallAfterAnEndedApplyLeavesNothingInTheTemporaryFolder) {
  for (const auto& [killedAt, matrix] : RestartMatrices()) {
    const std::string faulty =
        kill_matrix::FaultyRows(kill_matrix::OnlyFaults(matrix, InTheTemporaryFolder));
    EXPECT_TRUE(faulty.empty()) << "after the apply ended before call " << killedAt
                                << ", rows with faults:\n"
                                << faulty;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KillMatrixTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same apply and the same choice after it, cut off by a power cut in
// place of the kill: of the writes since each file's last flush, any
// sectors may be lost, and of the removals and renames since its folder's
// last flush, the newest may be taken back (kill_switch.h). Here, two seeds
// a call, and the choice cut off only after the apply ended amid the file's
// writes (its journal whole: the choice plays it back). A long run,
// TESSELK_POWER_CUT_SEEDS=N (scripts/power-cut-long), takes N seeds a call
// and the choice after each of the kill matrix's points.
std::optional<uint32_t> AskedSeeds() {
  const char* const asked = std::getenv("TESSELK_POWER_CUT_SEEDS");
  const int seeds = asked != nullptr ? std::atoi(asked) : 0;
  return seeds > 0 ? std::optional<uint32_t>(static_cast<uint32_t>(seeds)) : std::nullopt;
}

uint32_t SeedsPerCall() {
  return AskedSeeds().value_or(2);
}

class PowerCutTest : public KillMatrixTest {
 protected:
  const kill_matrix::Matrix& ApplyCuts();
  const std::vector<std::pair<uint32_t, kill_matrix::Matrix>>& RestartCuts();
};

struct Cuts {
  std::optional<kill_matrix::Matrix> apply;
  std::optional<std::vector<std::pair<uint32_t, kill_matrix::Matrix>>> restarts;
};
std::map<std::string, Cuts> cut;

const kill_matrix::Matrix& PowerCutTest::ApplyCuts() {
  std::optional<kill_matrix::Matrix>& matrix = cut[GetParam().name].apply;
  if (!matrix) {
    matrix = kill_matrix::CutPowerAtEveryCall(MakePlan(), SeedsPerCall());
    std::printf(
        "%s: the apply makes %u calls, %zu power cuts (%u seeds a call), %u calls with "
        "nothing unflushed\n",
        GetParam().name, matrix->calls, matrix->rows.size(), SeedsPerCall(), matrix->uncut);
  }
  return *matrix;
}

const std::vector<std::pair<uint32_t, kill_matrix::Matrix>>& PowerCutTest::RestartCuts() {
  auto& matrices = cut[GetParam().name].restarts;
  if (!matrices) {
    matrices.emplace();
    kill_matrix::Plan plan = MakePlan();
    kill_switch::Reset();
    plan.arrange();
    kill_matrix::RunInChild(plan.run, Arming{});
    const std::vector<kill_switch::Call> log = kill_switch::Calls();
    std::vector<uint32_t> points = RestartPoints(log);
    if (!AskedSeeds()) {
      std::erase_if(points, [&log](uint32_t k) { return !IsTheFile(log[k - 1].target); });
    }
    for (const uint32_t killedAt : points) {
      matrices->emplace_back(
          killedAt, kill_matrix::CutPowerRestartAtEveryCall(plan, killedAt, SeedsPerCall()));
      std::printf(
          "%s: after the apply ended before call %u, the choice makes %u calls, %zu power "
          "cuts\n",
          GetParam().name, killedAt, matrices->back().second.calls,
          matrices->back().second.rows.size());
    }
  }
  return *matrices;
}

TEST_P(PowerCutTest, AnApplyCutOffAtAnyCallLeavesTheOriginalOrTheResult) {
  const kill_matrix::Matrix& matrix = ApplyCuts();
  EXPECT_GE(WritesOfTheFile(matrix.log), 64) << "the patch should write 64 windows at least";
  const std::string faulty =
      kill_matrix::FaultyRows(kill_matrix::OnlyFaults(matrix, BesideTheFile));
  EXPECT_TRUE(faulty.empty()) << "rows with faults:\n" << faulty;
}

TEST_P(PowerCutTest, AnApplyCutOffAtAnyCallLeavesNothingInTheTemporaryFolder) {
  const std::string faulty =
      kill_matrix::FaultyRows(kill_matrix::OnlyFaults(ApplyCuts(), InTheTemporaryFolder));
  EXPECT_TRUE(faulty.empty()) << "rows with faults:\n" << faulty;
}

TEST_P(PowerCutTest, AChoiceCutOffAtAnyCallAfterAnEndedApplyLeavesTheOriginalOrTheResult) {
  for (const auto& [killedAt, matrix] : RestartCuts()) {
    const std::string faulty =
        kill_matrix::FaultyRows(kill_matrix::OnlyFaults(matrix, BesideTheFile));
    EXPECT_TRUE(faulty.empty()) << "after the apply ended before call " << killedAt
                                << ", rows with faults:\n"
                                << faulty;
  }
}

TEST_P(PowerCutTest, AChoiceCutOffAtAnyCallAfterAnEndedApplyLeavesNothingInTheTemporaryFolder) {
  for (const auto& [killedAt, matrix] : RestartCuts()) {
    const std::string faulty =
        kill_matrix::FaultyRows(kill_matrix::OnlyFaults(matrix, InTheTemporaryFolder));
    EXPECT_TRUE(faulty.empty()) << "after the apply ended before call " << killedAt
                                << ", rows with faults:\n"
                                << faulty;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerCutTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
