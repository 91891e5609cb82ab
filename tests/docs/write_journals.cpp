// Writes rollback journals as the program writes them (Journal::Save over a
// real plan, then the records written and the process gone without a word),
// damaged copies of them, and beside each what the program's own recovery
// makes of the file. read_journal.py does the same from
// docs/rollback-journal.md alone and must come to the same.
//
//   write_journals FOLDER
//     FOLDER/NAME.dat, FOLDER/NAME.dat_journal   the file and its journal, as found
//     FOLDER/expected.json                       {NAME: {"recovery", "result"}}
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "patch/crc32.h"
#include "patch/journal.h"
#include "patch/record_writer.h"
#include "patch/write_plan.h"
#include "payload_bytes.h"

namespace {

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written =
      bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return fclose(out) == 0 && written;
}

Bytes Read(const std::string& path) {
  Bytes bytes;
  FILE* in = fopen(path.c_str(), "rb");
  if (in == nullptr) return bytes;
  uint8_t part[4096];
  size_t got;
  while ((got = fread(part, 1, sizeof part, in)) > 0) bytes.insert(bytes.end(), part, part + got);
  fclose(in);
  return bytes;
}

std::string HexOf(const Bytes& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

struct Found {
  Bytes file;     // the file as a recovery finds it
  Bytes journal;  // the journal beside it
  Bytes before;   // the file before the apply
  std::optional<Bytes> part;  // a backup's working copy beside it
  bool backingUp = false;     // the journal is the one of a backup under way
};

// What an apply of these records leaves when the process ends after its
// last write but before the journal goes.
Found Interrupted(const std::string& folder, const Bytes& original,
                  const std::vector<PatchRecord>& records, const Placement& placement = {}) {
  const std::string path = folder + "scratch.dat";
  Write(path, original);
  RecordTable table;
  for (const PatchRecord& record : records) table.Append(record);
  {
    ByteFile file;
    file.BindName(path);
    file.OpenExisting();
    const WritePlan plan(table, file.FileSize(), kWindowLimits, placement);
    Journal journal(path);
    if (!journal.Create()) return {};
    journal.Save(file, plan);
    WriteRecords(file, plan);
  }
  Found found{Read(path), Read(JournalName(path)), original, std::nullopt};
  RemoveFile(JournalName(path));
  RemoveFile(path);
  return found;
}

// The journal that stands beside path while its backup is made: it names
// the backup's working name, and no write has followed it.
Bytes WhileBackingUp(const std::string& path) {
  Bytes bytes;
  Journal journal(path);
  if (!journal.Create()) return bytes;
  journal.Announce(JournalCopyName(path));
  // A crash here leaves it as it stands.
  bytes = Read(JournalName(path));
  return bytes;
}

Bytes Resealed(Bytes journal) {
  journal.resize(journal.size() - 4);
  const uint32_t crc = Crc32Of(journal.data(), journal.size());
  for (int i = 0; i < 4; ++i) journal.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return journal;
}

void PutLittle(Bytes& out, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The example's journal as version 1 lays it out, which the program still
// plays back (over whatever file stands there).
Bytes Version1Example() {
  Bytes out = BytesOf("TSLKJRNL");
  PutLittle(out, 1, 2);
  PutLittle(out, 0, 6);
  PutLittle(out, 9, 8);
  PutLittle(out, 1, 8);
  PutLittle(out, 1, 8);
  PutLittle(out, 8, 8);
  const Bytes saved = BytesOf("23456789");
  out.insert(out.end(), saved.begin(), saved.end());
  PutLittle(out, Crc32Of(out.data(), out.size()), 4);
  return out;
}

// Sector by sector, from the written file and the file before in turn.
Bytes Torn(const Found& found) {
  Bytes torn = found.file;
  for (size_t at = 0; at < torn.size() && at < found.before.size(); ++at) {
    if (at / 512 % 2 == 1) torn[at] = found.before[at];
  }
  return torn;
}

struct Sample {
  std::string name;
  Found found;
};

std::vector<Sample> Samples(const std::string& folder) {
  std::mt19937 random(1357);
  // The write-up's example: two records, the second past the old end.
  const Found example =
      Interrupted(folder, BytesOf("123456789"), {DataOf(1, BytesOf("AB")), DataOf(9, BytesOf("xyz"))});

  // Records spread over 200 KiB, some far enough apart for windows of their
  // own, runs among them, and one that grows the file.
  Bytes large(200000);
  for (uint8_t& byte : large) byte = static_cast<uint8_t>(random());
  std::vector<PatchRecord> spread;
  for (uint32_t at = 100; at < 200000; at += 9000 + random() % 30000) {
    Bytes data(1 + random() % 2000);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    spread.push_back(random() % 4 == 0 ? RunOf(at, static_cast<uint16_t>(data.size()), 0xEE)
                                       : DataOf(at, data));
  }
  spread.push_back(DataOf(210000, BytesOf("grown")));
  const Found many = Interrupted(folder, large, spread);
  const Found notGrown = Interrupted(folder, large, {DataOf(5, BytesOf("inside")), RunOf(150000, 70, 0)});

  // Stretches 2 bytes apart are one range, 3 apart two of one write; and
  // two in different pieces of 256 KiB are two writes, 5 bytes apart.
  const Found apart =
      Interrupted(folder, Bytes(64, '.'),
                  {DataOf(1, BytesOf("a")), DataOf(4, BytesOf("b")), DataOf(8, BytesOf("c"))});
  const Found pieces = Interrupted(
      folder, Bytes(300000, '.'),
      {RunOf(0, 65535, 1), RunOf(65535, 65535, 2), RunOf(131070, 65535, 3),
       RunOf(196605, 65495, 4), DataOf(262105, Bytes(100, 'x'))});
  // A plan that cuts the file to 1000 bytes: what it cuts off is saved too.
  Bytes numbered(4096);
  for (size_t i = 0; i < numbered.size(); ++i) numbered[i] = static_cast<uint8_t>(i * 7 + 3);
  Found cutFile =
      Interrupted(folder, numbered, {DataOf(10, BytesOf("xy")), DataOf(3000, BytesOf("zz"))},
                  Placement{0, 1000});
  Found cutDone = cutFile;
  cutDone.file.resize(1000);

  Found cut = many;
  cut.journal.resize(cut.journal.size() / 2);
  Found cutByOne = many;
  cutByOne.journal.pop_back();
  Found flipped = many;
  flipped.journal[flipped.journal.size() / 3] ^= 0x10;
  Found trailing = example;
  trailing.journal.push_back(0);
  // The old length stated as 2: the range at 1 of 2 bytes reaches past it.
  Found pastTheEnd = example;
  pastTheEnd.journal[16] = 2;
  pastTheEnd.journal = Resealed(pastTheEnd.journal);
  Found pastLargest = example;
  pastLargest.journal[16 + 7] = 0x80;
  pastLargest.journal = Resealed(pastLargest.journal);
  Found otherVersion = example;
  otherVersion.journal[8] = 3;
  otherVersion.journal = Resealed(otherVersion.journal);
  Found empty = example;
  empty.journal.clear();

  // Files that no cut-off apply leaves: another one under the name, the
  // written one with a byte changed since; and one a power cut can leave.
  Found replaced = example;
  replaced.file = BytesOf("987654321xyz");
  Found rewritten = many;
  rewritten.file[100] ^= 1;
  Found torn = many;
  torn.file = Torn(many);
  Found version1 = example;
  version1.journal = Version1Example();
  Found version1Replaced = version1;
  version1Replaced.file = BytesOf("987654321xyz");
  Found foreign = example;
  foreign.journal = BytesOf("my notes on the game\n");
  const Found backingUp{BytesOf("123456789"), {}, BytesOf("123456789"), Bytes(100, 'k'), true};
  return {
      {"example", example},
      {"many_windows_grown", many},
      {"not_grown", notGrown},
      {"two_and_three_apart", apart},
      {"two_pieces", pieces},
      {"cut", cutFile},
      {"cut_and_done", cutDone},
      {"cut_in_half", cut},
      {"cut_by_one_byte", cutByOne},
      {"one_bit_flipped", flipped},
      {"a_byte_after_the_crc", trailing},
      {"range_past_the_length", pastTheEnd},
      {"length_past_2_63", pastLargest},
      {"version_3", otherVersion},
      {"empty", empty},
      {"replaced", replaced},
      {"rewritten", rewritten},
      {"torn_by_a_power_cut", torn},
      {"version_1", version1},
      {"version_1_over_another_file", version1Replaced},
      {"not_a_journal", foreign},
      {"while_backing_up", backingUp},
  };
}

const char* NameOf(Recovery recovery) {
  switch (recovery) {
    case Recovery::None:
      return "none";
    case Recovery::Discarded:
      return "discarded";
    case Recovery::Restored:
      return "restored";
    case Recovery::InUse:
      return "in use";
    case Recovery::Changed:
      return "changed";
    case Recovery::Foreign:
      return "foreign";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: write_journals FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  std::string expected = "{";
  bool first = true;
  for (const Sample& sample : Samples(folder)) {
    const std::string file = folder + sample.name + ".dat";
    const std::optional<Bytes>& part = sample.found.part;
    // A journal that names a file beside it is made under each name.
    const auto journalOf = [&](const std::string& path) {
      return sample.found.backingUp ? WhileBackingUp(path) : sample.found.journal;
    };
    if (sample.found.file.empty() || !Write(file, sample.found.file) ||
        !Write(JournalName(file), journalOf(file)) ||
        (part && !Write(JournalCopyName(file), *part))) {
      fprintf(stderr, "write_journals: cannot write %s\n", file.c_str());
      return 1;
    }
    // The program's recovery, on a copy, so that the samples stay as found.
    const std::string copy = folder + "recovered.dat";
    Write(copy, sample.found.file);
    Write(JournalName(copy), journalOf(copy));
    if (part) Write(JournalCopyName(copy), *part);
    const Recovery recovery = RecoverFile(copy, nullptr);
    expected += std::string(first ? "" : ",\n ") + "\"" + sample.name + "\": {\"recovery\": \"" +
                NameOf(recovery) + "\", \"result\": \"" + HexOf(Read(copy)) +
                "\", \"part\": " + (IsExistingFile(JournalCopyName(copy)) ? "true" : "false") + "}";
    first = false;
    RemoveFile(copy);
    RemoveFile(JournalCopyName(copy));
    // Only a file that is none of ours stays under the journal's name.
    if (IsExistingFile(JournalName(copy)) != (recovery == Recovery::Foreign)) {
      fprintf(stderr, "write_journals: recovery left the journal of %s\n", sample.name.c_str());
      return 1;
    }
    RemoveFile(JournalName(copy));
  }
  expected += "}\n";
  return Write(folder + "expected.json", BytesOf(expected)) ? 0 : 1;
}
