// The journal's own writes and its playback ended at every call: a journal
// whose ranges lie several to a sector, as a patch of many single bytes
// makes it, is played back whole however often its playback is cut short,
// and never taken for one that does not fit the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/byte_file.h"
#include "host/host.h"
#include "kill_matrix.h"
#include "kill_switch.h"
#include "patch/journal.h"
#include "patch/record_writer.h"
#include "patch/write_plan.h"
#include "payload_bytes.h"
#include "test_files.h"

namespace {

using kill_matrix::Ending;
using kill_matrix::Fault;
using kill_switch::Arming;

// Single bytes 5 apart (so ranges of their own, several to a sector) in two
// windows far apart, and a record past the end that grows the file.
class ManySmallRanges {
 public:
  ManySmallRanges() : before_(40000) {
    for (size_t i = 0; i < before_.size(); ++i) before_[i] = static_cast<uint8_t>(i * 13 + 1);
    for (uint32_t at = 100; at < 1400; at += 5) records_.push_back(DataOf(at, one_));
    for (uint32_t at = 30000; at < 30600; at += 5) records_.push_back(DataOf(at, one_));
    records_.push_back(DataOf(40010, BytesOf("grown")));
    for (const PatchRecord& record : records_) table_.Append(record);
    after_ = before_;
    after_.resize(40015, 0);
    for (const PatchRecord& record : records_) {
      std::copy(record.Data, record.Data + record.Length, after_.begin() + record.Offset);
    }
  }

  void Arrange() {
    for (const std::string& name : folder_.Names()) RemoveFile(folder_.Path(name));
    folder_.Write("game.dat", before_);
  }

  // The apply as the program runs it: journal, writes, flush, journal gone.
  Ending Apply(const Arming& arming) {
    const std::string path = folder_.Path("game.dat");
    kill_switch::Arm(arming);
    ByteFile file;
    file.BindName(path);
    file.OpenExisting();
    const WritePlan plan(table_, file.FileSize());
    Journal journal(path);
    if (!journal.Create()) return Ending::Unfinished;
    journal.Save(file, plan);
    WriteRecords(file, plan);
    file.Flush();
    journal.Finish();
    file.CloseByteFile();
    return Ending::Completed;
  }

  Ending Recover(const Arming& arming) {
    kill_switch::Arm(arming);
    const Recovery recovery = RecoverFile(folder_.Path("game.dat"), nullptr);
    return recovery == Recovery::Changed || recovery == Recovery::Foreign ? Ending::Unfinished
                                                                          : Ending::Completed;
  }

  std::vector<Fault> Judge() const {
    std::vector<Fault> faults;
    const Bytes now = ReadFile(folder_.Path("game.dat"));
    if (now != before_ && now != after_)
      faults.push_back({"neither the original nor the result", ""});
    for (const std::string& name : folder_.Names()) {
      if (name != "game.dat") faults.push_back({"left beside it", name});
    }
    return faults;
  }

  kill_matrix::Plan MakePlan() {
    return {
        .arrange = [this] { Arrange(); },
        .run = [this](const Arming& arming) { return Apply(arming); },
        .restart = [this](const Arming& arming) { return Recover(arming); },
        .judge = [this] { return Judge(); },
        // A write into the file is torn at a sector's edge at the least (a
        // page's, for a process killed): within a sector it is whole or
        // not made, as the rows before and after it stand for.
        .tears = [](const kill_switch::Call& call) { return !call.target.ends_with("/game.dat"); },
    };
  }

 private:
  TestFolder folder_;
  Bytes before_;
  Bytes after_;
  const Bytes one_ = {0xA5};
  std::vector<PatchRecord> records_;
  RecordTable table_;
};

TEST(JournalKillTest, AJournalOfManyRangesToASectorIsPlayedBackWholeAfterAnyCut) {
  ManySmallRanges scene;
  const kill_matrix::Plan plan = scene.MakePlan();
  const kill_matrix::Matrix matrix =
      kill_matrix::KillAtEveryCall(plan, kill_matrix::Moments::AlsoHalfwayAndAfterLast);
  EXPECT_EQ(kill_matrix::FaultyRows(matrix), "");
  // The playback itself ended at each of its calls, after the apply ended
  // once its writes were done and before the journal went.
  uint32_t lastWrite = 0;
  for (uint32_t k = 1; k <= matrix.log.size(); ++k) {
    const kill_switch::Call& call = matrix.log[k - 1];
    if (call.target.ends_with("/game.dat") && call.position >= 0) lastWrite = k;
  }
  ASSERT_GT(lastWrite, 0u);
  const kill_matrix::Matrix restarts = kill_matrix::KillRestartAtEveryCall(plan, lastWrite + 1);
  EXPECT_GE(restarts.calls, 3u);
  EXPECT_EQ(kill_matrix::FaultyRows(restarts), "");
}

}  // namespace
