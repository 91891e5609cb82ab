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

// Power cuts. A kill keeps every write the system accepted; a power cut
// keeps only what was flushed. While unflushed changes are kept (from
// KeepUnflushed on, in the armed process), each call that changes a file
// first saves what a power cut could still take back:
// - a write, a shortening or an O_TRUNC saves the bytes of every 512-byte
//   sector it touches below the file's flushed length (its length at its
//   last fsync or fdatasync, or when the process first changed it), once
//   per sector between two flushes; the sectors past that length were zeros
//   or nothing then and need no saving;
// - an unlink keeps the name's file under a hard link in a stash folder of
//   the switch's own, a rename keeps so the file it replaces, and an rmdir
//   keeps the folder's name.
// An fsync or fdatasync of a file forgets its saved sectors and makes its
// length the flushed one; an fsync of a folder forgets the name changes in
// it (a rename is the folder's of its new name). Creations (open with
// O_CREAT, mkdir, link) are kept: a power cut takes none back.
//
// CutPower then lays over the files as the armed process left them what a
// power cut there could leave, drawn by a seed:
// - each saved sector independently has its old bytes back, with a chance
//   the seed draws (one half, or all of them);
// - each file's length is, by a coin, the flushed length or the length now;
//   kept the length now, each sector past the flushed length is zeros with
//   the same chance (written, but never put on the disk);
// - in each folder, the name changes not yet flushed are taken back from a
//   random point on, newest first: a file system logs a folder's changes in
//   order, so a cut keeps the oldest of them and loses the newest. A removed
//   file comes back as a copy of its stash, a renamed one goes back under
//   its old name and the file it replaced comes back; a change whose names
//   are taken since stays as it is.
// Two kinds of seed take the ends instead of the draws for the names and
// the lengths: a seed of 4n + 1 keeps every name change and every length as
// it is now and loses each sector with one half (the file system's log held,
// the data did not); a seed of 4n + 2 takes everything back to the last
// flushes.
// The stash is never changed, so that the same record can be cut with
// another seed once the files are put back as the process left them.
struct Cut {
  bool recorded = true;  // false: the record or the cut is not whole (see taken)
  bool nothingToTakeBack = false;
  std::string taken;  // what the seed took back, for a row's detail
};

// Clears the record and the stash, and keeps the unflushed changes of the
// first process to arm the switch from now on (the run cut off, in a child;
// not the restart after it).
void KeepUnflushed();
// The files as a power cut at the end of the armed process could leave them.
Cut CutPower(uint32_t seed);
// Keeps nothing more; removes the stash.
void StopKeepingUnflushed();

}  // namespace kill_switch
