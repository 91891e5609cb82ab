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
};

// What an apply of these records leaves when the process ends after its
// last write but before the journal goes.
Found Interrupted(const std::string& folder, const Bytes& original,
                  const std::vector<PatchRecord>& records) {
  const std::string path = folder + "scratch.dat";
  Write(path, original);
  RecordTable table;
  for (const PatchRecord& record : records) table.Append(record);
  {
    ByteFile file;
    file.BindName(path);
    file.OpenExisting();
    const WritePlan plan(table, file.FileSize());
    Journal journal(path);
    if (!journal.Create()) return {};
    journal.Save(file, plan);
    WriteRecords(file, plan);
  }
  Found found{Read(path), Read(JournalName(path))};
  RemoveFile(JournalName(path));
  RemoveFile(path);
  return found;
}

Bytes Resealed(Bytes journal) {
  journal.resize(journal.size() - 4);
  const uint32_t crc = Crc32Of(journal.data(), journal.size());
  for (int i = 0; i < 4; ++i) journal.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return journal;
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

  // Stretches 16 bytes apart are one range, 17 apart two; and two in
  // different pieces of 256 KiB stay two, 5 bytes apart.
  const Found apart = Interrupted(folder, Bytes(64, '.'),
                                  {DataOf(1, BytesOf("a")), DataOf(18, BytesOf("b")),
                                   DataOf(36, BytesOf("c"))});
  const Found pieces = Interrupted(
      folder, Bytes(300000, '.'),
      {RunOf(0, 65535, 1), RunOf(65535, 65535, 2), RunOf(131070, 65535, 3),
       RunOf(196605, 65495, 4), DataOf(262105, Bytes(100, 'x'))});

  Found cut = many;
  cut.journal.resize(cut.journal.size() / 2);
  Found cutByOne = many;
  cutByOne.journal.pop_back();
  Found flipped = many;
  flipped.journal[flipped.journal.size() / 3] ^= 0x10;
  Found trailing = example;
  trailing.journal.push_back(0);
  // The stated length one less than the range's end: a range past it.
  Found pastTheEnd = example;
  pastTheEnd.journal[16] = 8;
  pastTheEnd.journal = Resealed(pastTheEnd.journal);
  Found otherVersion = example;
  otherVersion.journal[8] = 2;
  otherVersion.journal = Resealed(otherVersion.journal);
  Found empty = example;
  empty.journal.clear();
  return {
      {"example", example},
      {"many_windows_grown", many},
      {"not_grown", notGrown},
      {"sixteen_and_seventeen_apart", apart},
      {"two_pieces", pieces},
      {"cut_in_half", cut},
      {"cut_by_one_byte", cutByOne},
      {"one_bit_flipped", flipped},
      {"a_byte_after_the_crc", trailing},
      {"range_past_the_length", pastTheEnd},
      {"version_2", otherVersion},
      {"empty", empty},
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
    if (sample.found.file.empty() || !Write(file, sample.found.file) ||
        !Write(JournalName(file), sample.found.journal)) {
      fprintf(stderr, "write_journals: cannot write %s\n", file.c_str());
      return 1;
    }
    // The program's recovery, on a copy, so that the samples stay as found.
    const std::string copy = folder + "recovered.dat";
    Write(copy, sample.found.file);
    Write(JournalName(copy), sample.found.journal);
    const Recovery recovery = RecoverFile(copy, nullptr);
    expected += std::string(first ? "" : ",\n ") + "\"" + sample.name + "\": {\"recovery\": \"" +
                NameOf(recovery) + "\", \"result\": \"" + HexOf(Read(copy)) + "\"}";
    first = false;
    RemoveFile(copy);
    if (IsExistingFile(JournalName(copy))) {
      fprintf(stderr, "write_journals: recovery left the journal of %s\n", sample.name.c_str());
      return 1;
    }
  }
  expected += "}\n";
  return Write(folder + "expected.json", BytesOf(expected)) ? 0 : 1;
}
