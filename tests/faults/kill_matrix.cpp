#include "kill_matrix.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

// Every row forks: with the sanitizer's default quarantine (256 MiB of freed
// blocks, all of them touched) each fork copies the page tables of all that
// and took three times as long.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=4";
}

namespace kill_matrix {
namespace {

using kill_switch::Arming;
using kill_switch::Moment;

std::string Describe(const std::vector<kill_switch::Call>& log, uint32_t number) {
  // Numbers start at 1 and log indexes at 0; a number beyond the log still gets a plain label.
  if (number == 0 || number > log.size()) return "call " + std::to_string(number);
  return kill_switch::Describe(log[number - 1]);
}

const char* NameOf(Moment moment) {
  switch (moment) {
    case Moment::Before:
      return "before";
    case Moment::Halfway:
      return "halfway through";
    case Moment::After:
      return "after";
  }
  return "?";
}

bool IsWrite(const kill_switch::Call& call) {
  return call.position >= 0 && call.kind.find("write") != std::string::npos;
}

// Ends the run as armed, then restarts once: the row's faults.
std::vector<Fault> Restarted(const Plan& plan, const std::vector<Fault>& before) {
  std::vector<Fault> faults = before;
  kill_switch::Reset();
  const Ending restart = RunInChild(plan.restart, Arming{});
  // Unfinished is accepted here, but Killed is a fault, as this restart is never armed.
  if (restart != Ending::Completed && restart != Ending::Unfinished) {
    faults.push_back({"the restart did not end well", NameOf(restart)});
  }
  for (Fault& fault : plan.judge()) faults.push_back(std::move(fault));
  return faults;
}

std::vector<Fault> EndedAt(const Plan& plan, const Arming& arming) {
  kill_switch::Reset();
  const Ending ending = RunInChild(plan.run, arming);
  // Getting past the armed call is itself a fault: otherwise the row would pass without having
  // tested an ending there.
  if (ending == Ending::Killed) return {};
  return {{"the run was not ended there", std::string(NameOf(ending)) + " after " +
                                              std::to_string(kill_switch::Counted()) + " calls"}};
}

// The run ended as endRun ends it (and puts on the record what a power cut
// can take back), then for each seed a power cut and a restart: one row each.
void AddCutRows(const Plan& plan, const std::function<std::vector<Fault>()>& endRun,
                const Arming& arming, const std::string& call, uint32_t firstSeed, uint32_t seeds,
                Matrix& matrix) {
  kill_switch::KeepUnflushed();
  std::vector<Fault> ended = endRun();
  const std::function<void()> putBack = plan.capture ? plan.capture() : nullptr;
  for (uint32_t i = 0; i < seeds; ++i) {
    if (i > 0 && putBack) {
      putBack();
    } else if (i > 0) {
      kill_switch::KeepUnflushed();
      ended = endRun();
    }
    const kill_switch::Cut cut = kill_switch::CutPower(firstSeed + i);
    if (cut.nothingToTakeBack) {
      ++matrix.uncut;
      break;
    }
    std::vector<Fault> faults = ended;
    if (!cut.recorded) faults.push_back({"the power cut could not be laid as drawn", cut.taken});
    matrix.rows.push_back(Row{arming, call + ", cut off by " + cut.taken, Restarted(plan, faults)});
  }
  kill_switch::StopKeepingUnflushed();
}

// Before each call, and after the last.
std::vector<Arming> CutArmings(uint32_t calls) {
  std::vector<Arming> armings;
  for (uint32_t k = 1; k <= calls; ++k) armings.push_back({k, Moment::Before});
  if (calls > 0) armings.push_back({calls, Moment::After});
  return armings;
}

// Before call k, k; after the last call, one past it.
uint32_t SeedPlace(const Arming& arming) {
  return arming.moment == Moment::After ? arming.at + 1 : arming.at;
}

std::string FaultsText(const std::vector<Fault>& faults, bool withDetails) {
  std::string text;
  for (const Fault& fault : faults) {
    if (!text.empty()) text += "; ";
    text += fault.what;
    if (withDetails && !fault.detail.empty()) text += " (" + fault.detail + ")";
  }
  return text;
}

}  // namespace

const char* NameOf(Ending ending) {
  switch (ending) {
    case Ending::Completed:
      return "completed";
    case Ending::Unfinished:
      return "unfinished";
    case Ending::Raised:
      return "raised an error report";
    case Ending::Killed:
      return "killed";
    case Ending::Crashed:
      return "crashed";
  }
  return "?";
}

Ending RunInChild(const std::function<Ending(const Arming&)>& step, const Arming& arming) {
  const pid_t child = fork();
  if (child < 0) return Ending::Crashed;
  if (child == 0) {
    // Nothing of the test program runs on in the child: no handlers, no
    // report, no leak check; the step's ending is the exit status.
    Ending ending = Ending::Crashed;
    // An exception that left this block would unwind into the test framework and carry on the
    // tests in the child.
    try {
      ending = step(arming);
    } catch (...) {
      ending = Ending::Crashed;
    }
    kill_switch::Disarm();
    _exit(static_cast<int>(ending));
  }
  int status = 0;
  // A signal can interrupt the wait, which is then repeated; giving up would leave the child
  // running while the next row changes its files.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Ending::Crashed;
  }
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL ? Ending::Killed : Ending::Crashed;
  if (!WIFEXITED(status)) return Ending::Crashed;
  const int code = WEXITSTATUS(status);
  // The status is the enum's number, so 1 is Unfinished; a status above Crashed, such as 77, comes
  // from some other exit and counts as a crash.
  return code <= static_cast<int>(Ending::Crashed) ? static_cast<Ending>(code) : Ending::Crashed;
}

Matrix KillAtEveryCall(const Plan& plan, Moments moments) {
  Matrix matrix;
  plan.arrange();
  kill_switch::Reset();
  const Ending whole = RunInChild(plan.run, Arming{});
  // Count and log are copied now because Restarted resets the switch for its own child.
  matrix.calls = kill_switch::Counted();
  matrix.log = kill_switch::Calls();
  std::vector<Fault> unarmed;
  if (whole != Ending::Completed) unarmed.push_back({"the run did not complete", NameOf(whole)});
  matrix.rows.push_back(Row{Arming{}, "none", Restarted(plan, unarmed)});

  std::vector<Arming> armings;
  for (uint32_t k = 1; k <= matrix.calls; ++k) {
    armings.push_back({k, Moment::Before});
    // A write of one byte has no halfway point. For three calls of which the second is a tearable
    // write, the armings are before 1, before 2, halfway 2, before 3 and after 3, which makes six
    // rows with the unarmed one.
    if (moments == Moments::AlsoHalfwayAndAfterLast && k <= matrix.log.size() &&
        IsWrite(matrix.log[k - 1]) && matrix.log[k - 1].size > 1 &&
        (!plan.tears || plan.tears(matrix.log[k - 1]))) {
      armings.push_back({k, Moment::Halfway});
    }
  }
  if (moments == Moments::AlsoHalfwayAndAfterLast && matrix.calls > 0) {
    // Only the last call needs this: ending after call k leaves the same files as ending before
    // call k + 1.
    armings.push_back({matrix.calls, Moment::After});
  }
  for (const Arming& arming : armings) {
    plan.arrange();
    matrix.rows.push_back(
        Row{arming, Describe(matrix.log, arming.at), Restarted(plan, EndedAt(plan, arming))});
  }
  return matrix;
}

Matrix KillRestartAtEveryCall(const Plan& plan, uint32_t killedAt) {
  const Arming run{killedAt, Moment::Before};
  Matrix matrix;
  plan.arrange();
  std::vector<Fault> ended = EndedAt(plan, run);
  // Copied before the unarmed restart adds its own faults, so that later rows inherit just those
  // of the ended run.
  const std::vector<Fault> endedOnce = ended;
  std::function<void()> putBack;
  // Must come between the ended run and the first restart, while the files are still as the kill
  // left them.
  if (plan.capture) putBack = plan.capture();
  kill_switch::Reset();
  const Ending whole = RunInChild(plan.restart, Arming{});
  matrix.calls = kill_switch::Counted();
  matrix.log = kill_switch::Calls();
  if (whole != Ending::Completed && whole != Ending::Unfinished) {
    ended.push_back({"the restart did not end well", NameOf(whole)});
  }
  // Row 0 is judged after this single restart; the rows below get a second one through Restarted.
  for (Fault& fault : plan.judge()) ended.push_back(std::move(fault));
  matrix.rows.push_back(Row{Arming{}, "none", ended});

  for (uint32_t k = 1; k <= matrix.calls; ++k) {
    const Arming restart{k, Moment::Before};
    std::vector<Fault> faults;
    // Both branches lead to the files of the ended run: one puts the captured state back, the
    // other lays the files afresh and ends the run again.
    if (putBack) {
      putBack();
      faults = endedOnce;
    } else {
      plan.arrange();
      faults = EndedAt(plan, run);
    }
    kill_switch::Reset();
    const Ending ending = RunInChild(plan.restart, restart);
    if (ending != Ending::Killed) {
      faults.push_back({"the restart was not ended there", NameOf(ending)});
    }
    matrix.rows.push_back(Row{restart, Describe(matrix.log, k), Restarted(plan, faults)});
  }
  return matrix;
}

Matrix CutPowerAtEveryCall(const Plan& plan, uint32_t seedsPerCall) {
  Matrix matrix;
  plan.arrange();
  kill_switch::Reset();
  RunInChild(plan.run, Arming{});
  matrix.calls = kill_switch::Counted();
  matrix.log = kill_switch::Calls();
  for (const Arming& arming : CutArmings(matrix.calls)) {
    const auto endRun = [&] {
      plan.arrange();
      return EndedAt(plan, arming);
    };
    AddCutRows(plan, endRun, arming, Describe(matrix.log, arming.at), SeedPlace(arming) * 1000 + 1,
               seedsPerCall, matrix);
  }
  return matrix;
}

Matrix CutPowerRestartAtEveryCall(const Plan& plan, uint32_t killedAt, uint32_t seedsPerCall) {
  const Arming run{killedAt, Moment::Before};
  Matrix matrix;
  plan.arrange();
  const std::vector<Fault> endedOnce = EndedAt(plan, run);
  std::function<void()> putBackRun;
  if (plan.capture) putBackRun = plan.capture();
  kill_switch::Reset();
  RunInChild(plan.restart, Arming{});
  matrix.calls = kill_switch::Counted();
  matrix.log = kill_switch::Calls();
  for (const Arming& restart : CutArmings(matrix.calls)) {
    const auto endRestart = [&] {
      std::vector<Fault> faults;
      if (putBackRun) {
        putBackRun();
        faults = endedOnce;
      } else {
        plan.arrange();
        faults = EndedAt(plan, run);
      }
      kill_switch::Reset();
      const Ending ending = RunInChild(plan.restart, restart);
      if (ending != Ending::Killed) {
        faults.push_back({"the restart was not ended there", NameOf(ending)});
      }
      return faults;
    };
    AddCutRows(plan, endRestart, restart, Describe(matrix.log, restart.at),
               killedAt * 1000000 + SeedPlace(restart) * 1000 + 1, seedsPerCall, matrix);
  }
  return matrix;
}

std::string FaultyRows(const Matrix& matrix) {
  std::string text;
  // Each moment's rows on their own, so that a group runs over consecutive calls.
  for (const Moment moment : {Moment::Before, Moment::Halfway, Moment::After}) {
    std::vector<const Row*> rows;
    for (const Row& row : matrix.rows) {
      if (row.arming.moment == moment) rows.push_back(&row);
    }
    for (size_t i = 0; i < rows.size();) {
      const Row& first = *rows[i];
      if (first.faults.empty()) {
        ++i;
        continue;
      }
      const std::string faults = FaultsText(first.faults, false);
      size_t last = i;
      // Compared without details, which may differ from row to row; the line shows those of the
      // first row. Equal faults at calls 3, 4 and 5 print as "call 3 to 5", and a sound row
      // between them splits the group. The unarmed row is never merged.
      while (first.arming.at != 0 && last + 1 < rows.size() &&
             FaultsText(rows[last + 1]->faults, false) == faults) {
        ++last;
      }
      const Row& end = *rows[last];
      if (first.arming.at == 0) {
        text += "  not ended: ";
      } else {
        text +=
            "  ended " + std::string(NameOf(moment)) + " call " + std::to_string(first.arming.at);
        if (last > i) text += " to " + std::to_string(end.arming.at);
        text += " (" + first.call + (last > i ? " ... " + end.call : "") + "): ";
      }
      text += FaultsText(first.faults, true) + "\n";
      i = last + 1;
    }
  }
  return text;
}

Matrix OnlyFaults(const Matrix& matrix, const std::function<bool(const Fault&)>& pass) {
  // Works on a copy, so one matrix can be filtered several times. Rows left without faults stay in
  // place and still separate groups in FaultyRows.
  Matrix only = matrix;
  for (Row& row : only.rows) {
    std::vector<Fault> kept;
    for (Fault& fault : row.faults) {
      if (pass(fault)) kept.push_back(std::move(fault));
    }
    row.faults = std::move(kept);
  }
  return only;
}

}  // namespace kill_matrix
