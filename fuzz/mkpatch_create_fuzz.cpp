// "mkpatch create" on any pair of files, with a round trip: the patch it
// writes, read and applied as the program does it, must give MODIFIED (with
// ORIGINAL's tail when MODIFIED is shorter, as the program never shortens a
// file). Input: ORIGINAL's length (two bytes, big-endian), ORIGINAL, and
// MODIFIED up to the end. Built with TESSELK_FAR_PREFIX, the input starts with
// a prefix count instead (two bytes: that many times 512 bytes of the same
// filler go before both files), so that differences reach every position up
// to past the last one a record can write; such inputs are slow, and so they
// have a target of their own.
// The tool must refuse exactly the pairs that differ past that last
// position, and leave nothing behind when it does.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ips_model.h"
#include "mkpatch/commands/commands.h"
#include "sandbox.h"

namespace {

constexpr uint64_t kHighestReachable = 0xFFFFFF + 0xFFFF - 1;

Sandbox& Folder() {
  static Sandbox sandbox("mkpatch-create");
  return sandbox;
}

// Whether some byte that must be written lies past the last position a
// record can write: a difference, a non-zero byte of the growth, or the new
// last byte itself.
bool NeedsUnreachable(const Bytes& original, const Bytes& modified) {
  for (size_t p = modified.size(); p-- > kHighestReachable + 1;) {
    if (p >= original.size()) {
      if (modified[p] != 0 || p + 1 == modified.size()) return true;
    } else if (modified[p] != original[p]) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The tool's scratch files go into the sandbox, where a left-over one shows.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TMPDIR", Folder().Path("tmp").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t prefix = 0;
#ifdef TESSELK_FAR_PREFIX
  if (size < 2) return 0;
  prefix = ((size_t{data[0]} << 8) | data[1]) * 512;
  data += 2;
  size -= 2;
#endif
  if (size < 2) return 0;
  const size_t length = std::min<size_t>((size_t{data[0]} << 8) | data[1], size - 2);
  Bytes original(prefix, 0x5C);
  original.insert(original.end(), data + 2, data + 2 + length);
  Bytes modified(prefix, 0x5C);
  modified.insert(modified.end(), data + 2 + length, data + size);

  Sandbox& sandbox = Folder();
  sandbox.Clear();
  sandbox.MakeFolder("tmp");
  sandbox.Write("original.bin", original);
  sandbox.Write("modified.bin", modified);
  Picture expected = sandbox.Take();

  mkpatch::Console console;
  const int status =
      mkpatch::RunMkpatch({"create", sandbox.Path("original.bin"), sandbox.Path("modified.bin"),
                           "-o", sandbox.Path("patch.ips")},
                          console);
  const bool refuse = NeedsUnreachable(original, modified);
  if (status != 0) {
    Check(status == 1 && refuse, console.Err.c_str());
    CheckSamePicture(expected, sandbox.Take());
    return 0;
  }
  Check(!refuse, "a pair that differs past the last reachable position was not refused");
  const Bytes patch = ReadAll(sandbox.Path("patch.ips"));
  expected["patch.ips"] = patch;
  CheckSamePicture(expected, sandbox.Take());

  Check(patch.size() >= 5 && std::equal(patch.begin(), patch.begin() + 5, "PATCH"),
        "the patch does not begin with \"PATCH\"");
  const model::Stream stream = model::ReadStream(patch, 5);
  Check(stream.terminated && stream.end == patch.size(),
        "the patch is not records up to its terminator and nothing after it");
  Bytes want = modified;
  if (original.size() > modified.size()) {
    want.insert(want.end(), original.begin() + static_cast<ptrdiff_t>(modified.size()),
                original.end());
  }
  Check(model::Applied(original, stream.records) == want, "the patch does not give MODIFIED");
  return 0;
}
