// A kill matrix: a run that changes files is ended at each of its calls in
// turn (kill_switch.h), each time in a child process of its own; the program
// is started again (another child), and what the files hold then is judged.
// A run must leave its files so that every such ending, followed by a
// restart, gives a state it accepts: the original or the result, and nothing
// else of its own behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kill_switch.h"

namespace kill_matrix {

// How a run in a child ended.
enum class Ending {
  Completed,   // to its end, as it should
  Unfinished,  // to its end, but not as it should (a notice other than the one of success)
  Raised,      // an error report would have ended the program
  Killed,      // by the kill switch
  Crashed,     // any other way
};
const char* NameOf(Ending ending);

// Runs step in a child process with the switch armed as asked (the step arms
// it where its counted part begins) and waits for it.
Ending RunInChild(const std::function<Ending(const kill_switch::Arming&)>& step,
                  const kill_switch::Arming& arming);

// One thing wrong with the files: what (the same for every call it follows,
// so that rows group by it) and a detail of the first such row.
struct Fault {
  std::string what;
  std::string detail;
};

struct Plan {
  // Lays the files as they are before the run; called before each row.
  std::function<void()> arrange;
  // The run that is ended; it arms the switch with the arming it is given.
  std::function<Ending(const kill_switch::Arming&)> run;
  // The program started again after it; arms the switch as well.
  std::function<Ending(const kill_switch::Arming&)> restart;
  // What is wrong with the files now; nothing when all is well.
  std::function<std::vector<Fault>()> judge;
  // The writes that are also ended halfway through; every write when empty.
  std::function<bool(const kill_switch::Call&)> tears = {};
  // Takes the files as they are and returns what puts them back so. When
  // given, a restart matrix ends the run once and puts its files back for
  // each row instead of running it again.
  std::function<std::function<void()>()> capture = {};
};

struct Row {
  kill_switch::Arming arming;
  std::string call;  // the call it was ended at, described
  std::vector<Fault> faults;
};

struct Matrix {
  uint32_t calls = 0;                  // of the whole run, unarmed
  std::vector<kill_switch::Call> log;  // those calls
  std::vector<Row> rows;               // one per arming tried
  uint32_t uncut = 0;                  // power cuts with nothing to take back
};

// Every call of the run: before it, and (moments) halfway through each write
// the plan tears and after the last call. The unarmed run and its restart
// make row 0.
enum class Moments { BeforeEach, AlsoHalfwayAndAfterLast };
Matrix KillAtEveryCall(const Plan& plan, Moments moments = Moments::BeforeEach);

// The run ended before call killedAt, then the restart ended at each of its
// own calls in turn, then another restart: what the files hold after that.
Matrix KillRestartAtEveryCall(const Plan& plan, uint32_t killedAt);

// Power cuts (kill_switch.h): the run ended before each of its calls and
// after its last, then, for each seed, the files as a power cut there could
// leave them (the ending's files put back between seeds, through capture when
// the plan has it), then the restart. A row's call names its seed: k * 1000
// + 1 onwards before call k, (k + 1) * 1000 + 1 onwards after the last call
// k. An ending with nothing unflushed is the kill's own row and is counted,
// not run again.
Matrix CutPowerAtEveryCall(const Plan& plan, uint32_t seedsPerCall);
// The run ended (killed) before call killedAt, then the restart ended before
// each of its own calls and after its last, each followed by the power cuts
// of seedsPerCall seeds (killedAt * 1000000 added to the seeds above), then
// another restart.
Matrix CutPowerRestartAtEveryCall(const Plan& plan, uint32_t killedAt, uint32_t seedsPerCall);

// The rows with faults, consecutive ones with the same faults grouped, one
// line per group; empty when every row is sound.
std::string FaultyRows(const Matrix& matrix);
// The same matrix with only the faults that pass.
Matrix OnlyFaults(const Matrix& matrix, const std::function<bool(const Fault&)>& pass);

}  // namespace kill_matrix
