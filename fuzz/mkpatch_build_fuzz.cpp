// "mkpatch build" on any stub, IPS file and description. Input: a flags byte,
// the stub's length (three bytes, big-endian), the stub, the IPS file's
// length (three bytes), the IPS file, and the description up to the end.
// A build either refuses, leaving every file as it was, or writes exactly the
// stub, its zero fill and the IPS file (with a description, the IPS file up to
// "EOF" and a check block of notes behind it), which the program's plain
// reading then finds right behind the stub and reads to its terminator. No
// temporary file is left either way.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ips_model.h"
#include "mkpatch/commands/commands.h"
#include "patch/check_block.h"
#include "payload_bytes.h"
#include "sandbox.h"

namespace {

enum Flags : uint8_t {
  kGiveDescription = 1,
  kOlderOutput = 2,       // out/fix.exe is there already
  kOlderDescription = 4,  // out/fix.txt is there already
};

const Bytes kOlder = {'o', 'l', 'd'};

Sandbox& Folder() {
  static Sandbox sandbox("mkpatch-build");
  return sandbox;
}

// Takes a part whose length comes first in three bytes, cut to what is left.
Bytes TakePart(const uint8_t*& data, size_t& size) {
  if (size < 3) {
    data += size;
    size = 0;
    return {};
  }
  const size_t length =
      std::min<size_t>((size_t{data[0]} << 16) | (data[1] << 8) | data[2], size - 3);
  Bytes part(data + 3, data + 3 + length);
  data += 3 + length;
  size -= 3 + length;
  return part;
}

size_t ZeroFill(const Bytes& stub) {
  size_t zeros = 0;
  while (zeros < 4 && zeros < stub.size() && stub[stub.size() - 1 - zeros] == 0) ++zeros;
  return 4 - zeros;
}

}  // namespace

// The tool's scratch files go into the sandbox, where a left-over one shows.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TMPDIR", Folder().Path("tmp").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  ++data;
  --size;
  const Bytes stub = TakePart(data, size);
  const Bytes ips = TakePart(data, size);
  const Bytes description(data, data + size);

  Sandbox& sandbox = Folder();
  sandbox.Clear();
  sandbox.MakeFolder("tmp");
  sandbox.MakeFolder("in");
  sandbox.MakeFolder("out");
  sandbox.Write("in/stub.exe", stub);
  sandbox.Write("in/patch.ips", ips);
  sandbox.Write("in/notes.txt", description);
  if ((flags & kOlderOutput) != 0) sandbox.Write("out/fix.exe", kOlder);
  if ((flags & kOlderDescription) != 0) sandbox.Write("out/fix.txt", kOlder);
  Picture expected = sandbox.Take();

  std::vector<std::string> arguments = {"build", sandbox.Path("in/stub.exe"),
                                        sandbox.Path("in/patch.ips"), "-o",
                                        sandbox.Path("out/fix.exe")};
  if ((flags & kGiveDescription) != 0) {
    arguments.push_back("--description");
    arguments.push_back(sandbox.Path("in/notes.txt"));
  }
  mkpatch::Console console;
  const int status = mkpatch::RunMkpatch(arguments, console);

  if (status == 1) {
    Check(console.Err.starts_with("mkpatch: error: "), "a refusal without its error line");
    Check(console.Err.find("internal error") == std::string::npos, console.Err.c_str());
    CheckSamePicture(expected, sandbox.Take());
    return 0;
  }
  Check(status == 0, "a valid command line ended with a usage error");
  Bytes exe = stub;
  exe.insert(exe.end(), ZeroFill(stub), 0);
  const size_t payloadAt = exe.size();
  exe.insert(exe.end(), ips.begin(), ips.end());
  if ((flags & kGiveDescription) != 0) expected["out/fix.txt"] = description;
  const Picture written = sandbox.Take();
  const auto found = written.find("out/fix.exe");
  Check(found != written.end() && found->second.has_value(), "no patch executable written");
  const Bytes& got = *found->second;
  if ((flags & kGiveDescription) == 0) {
    expected["out/fix.exe"] = exe;
    CheckSamePicture(expected, written);
  } else {
    // The notes go into a check block right behind "EOF", in place of any
    // bytes that followed it; the block holds no fingerprints.
    const model::Stream stream = model::ReadStream(exe, payloadAt + 5);
    Check(stream.terminated, "a description given with a payload that never ends");
    // The stub says that a block follows: the mark in its MS-DOS header.
    exe = WithBlockMark(exe);
    Check(got.size() > stream.end && std::equal(exe.begin(), exe.begin() + stream.end, got.begin()),
          "the patch executable is not the stub and the patch up to \"EOF\"");
    const std::optional<CheckBlock> block =
        DecodeCheckBlock(got.data() + stream.end, got.size() - stream.end);
    Check(block.has_value() && !block->HasFingerprints, "no check block of notes behind \"EOF\"");
    Check(EncodeCheckBlock(*block).size() == got.size() - stream.end,
          "bytes after the check block");
    expected["out/fix.exe"] = got;
    CheckSamePicture(expected, written);
    exe = got;
  }

  // The program finds the payload right behind the stub and reads it whole.
  const std::optional<size_t> marker = model::FindMarker(exe);
  Check(marker == payloadAt - 4, "the program would find its payload elsewhere");
  Check(model::ReadStream(exe, payloadAt + 5).terminated, "the program would stop in the payload");
  return 0;
}
