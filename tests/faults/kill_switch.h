// Ends this process at the k-th call that changes what is on disk, as a
// crash, a power cut or the task manager would end the program there. The
// test program's own definitions of the C library's calls stand in for it
// (kill_switch_posix.cpp): write, pwrite, writev, pwritev, ftruncate,
// truncate, fallocate, posix_fallocate, fsync, fdatasync, sync_file_range and
// copy_file_range on a regular file or a folder; open and creat with O_CREAT
// or O_TRUNC; rename, link, symlink, unlink, mkdir and rmdir. Calls on pipes,
// terminals and sockets (the test's own output) are never counted, and
// nothing is counted in a process that has not armed the switch.
//
// The count and the calls' log live in memory shared with forked children,
// so that a parent arms nothing, forks, lets the child arm and run, and reads
// afterwards how many calls the child made and which.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kill_switch {

enum class Moment {
  Before,   // the k-th call never happens
  Halfway,  // a write of n bytes writes the first n/2 of them; other calls as Before
  After,    // the k-th call has taken effect
};

struct Arming {
  uint32_t at = 0;  // 0: count only, never end
  Moment moment = Moment::Before;
};

// One counted call.
struct Call {
  std::string kind;       // the C library's name: "write", "rename", ...
  std::string target;     // the file's path, from the descriptor or as named; "a -> b" for a rename
  int64_t position = -1;  // where a write went
  int64_t size = -1;      // bytes written, or the length asked for
};

// Makes the shared memory and forgets every count; the parent calls it before each fork.
void Reset();
// In the process that is to be ended: counts every call from now on and ends
// the process as armed. Without Reset first nothing is counted.
void Arm(const Arming& arming);
// Counts nothing more in this process.
void Disarm();

// The calls counted since Reset, by this process or a child.
uint32_t Counted();
// The first of them (a few thousand are kept), in order.
std::vector<Call> Calls();
// "write 24 bytes at 10017 of /tmp/x/data/game.dat".
std::string Describe(const Call& call);

}  // namespace kill_switch
