// Writes patch executables of every shape docs/patch-executable.md
// describes, and beside each what the program's own reading finds in it:
// its records and its check block. parse_patch_executable.py reads the same
// files from the write-up alone and must find the same.
//
//   write_samples FOLDER      (writes FOLDER/NAME.exe and FOLDER/expected.json)
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "bytes.h"
#include "host/byte_file.h"
#include "patch/block_mark.h"
#include "patch/check_block.h"
#include "patch/crc32.h"
#include "patch/patch_reader.h"
#include "patch/payload_locator.h"
#include "patch/undo_data.h"
#include "payload_bytes.h"

namespace {

struct Sample {
  std::string name;
  Bytes file;
};

Fingerprint FingerprintOf(const Bytes& bytes) {
  return {bytes.size(), Crc32Of(bytes.data(), bytes.size())};
}

Bytes Encoded(const CheckBlock& block) {
  return EncodeCheckBlock(block);
}

// Leaves Version at the block's own default; a caller that wants version 2 sets it before
// encoding.
CheckBlock Fingerprinted(const Bytes& original, const Bytes& patched, std::string notes) {
  CheckBlock block;
  block.HasFingerprints = true;
  block.Original = FingerprintOf(original);
  block.Patched = FingerprintOf(patched);
  block.Description = std::move(notes);
  return block;
}

// The block with its checksum made right again after a change.
Bytes Resealed(Bytes block) {
  // The last four bytes are the checksum, low byte first, and it covers everything before them.
  // The block must therefore be at least four bytes long.
  const size_t covered = block.size() - 4;
  const uint32_t crc = Crc32Of(block.data(), covered);
  for (int i = 0; i < 4; ++i) block[covered + i] = static_cast<uint8_t>(crc >> (8 * i));
  return block;
}

// Version 2 by hand: a section, and a block sealed with its length and
// checksum, for the shapes the encoder never writes.
Bytes Section(uint16_t kind, const Bytes& body, uint16_t flags = 0) {
  // A section is its kind and flags in two bytes each, the body's length in four, then the body,
  // with low bytes first. The length leaves out these eight bytes: "g.dat" as kind 2 starts 02 00
  // 00 00 05 00 00 00 and takes 13 bytes in all.
  Bytes out = {static_cast<uint8_t>(kind), static_cast<uint8_t>(kind >> 8),
               static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8)};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Sealed(const Bytes& sections) {
  Bytes out = BytesOf("TSLKCHEK");
  out.insert(out.end(), {2, 0, 0, 0});
  // The stated length counts the whole block: 8 bytes of mark, 4 of version, 4 for the length
  // itself, the sections and 4 of checksum. Without sections that is 20. It has to be in place
  // before the checksum is taken, which covers it too.
  const size_t length = 16 + sections.size() + 4;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
  out.insert(out.end(), sections.begin(), sections.end());
  const uint32_t crc = Crc32Of(out.data(), out.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return out;
}

Bytes Prints(const Bytes& original, const Bytes& patched) {
  Bytes body;
  // Each fingerprint takes 12 bytes, the size in eight and the CRC in four, so the body is 24
  // bytes long with the original first.
  for (const Fingerprint& f : {FingerprintOf(original), FingerprintOf(patched)}) {
    for (int i = 0; i < 8; ++i) body.push_back(static_cast<uint8_t>(f.Size >> (8 * i)));
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(f.Crc32 >> (8 * i)));
  }
  return body;
}

// The original's bytes in the ranges, as undo data.
Bytes UndoOf(const Bytes& original, const std::vector<std::pair<size_t, size_t>>& ranges) {
  UndoView undo{original.size(), {}};
  for (const auto& [position, length] : ranges) {
    // The range only points into the original, which must stay alive until EncodeUndo has run.
    // Position plus length must not go past the original's end, as nothing here checks it.
    undo.Ranges.push_back(SavedRange{position, length, original.data() + position});
  }
  return EncodeUndo(undo);
}

// A block of version 2 with every section the encoder writes: the first
// pair's fingerprints, name, way back, cut and fingerprints without a
// copier's header, the description, and two further pairs.
CheckBlock Version2Block() {
  static const Bytes original(1536, 0x11);
  static const Bytes second = BytesOf("second release");
  CheckBlock block;
  block.Version = kCheckBlockVersion2;
  block.HasFingerprints = true;
  // These checksums are made up and belong to no file. Their four bytes all differ, so a reader
  // that takes them in the wrong order gives a visibly different value.
  block.Original = {1536, 0x01020304};
  block.Patched = {1200, 0x05060708};
  block.Name = "Игра.dat";
  block.CutTo = 1200;
  // The second range is the tail that the cut removes: 1200 + 336 = 1536, the original's size.
  block.Undo = UndoOf(original, {{600, 4}, {1200, 336}});
  // With the header of 512 bytes taken off, 1536 becomes 1024 and 1200 becomes 688.
  block.Headerless = HeaderlessPrints{512, {1024, 0x0A0B0C0D}, {688, 0x0E0F1011}};
  block.Description = "Два выпуска.\r\nВторая строка";
  FurtherPair two;
  two.HasFingerprints = true;
  two.Original = FingerprintOf(second);
  two.Patched = FingerprintOf(BytesOf("second Release"));
  two.Name = "game-1.1.dat";
  // The two texts differ only at offset 7, "r" against "R", so one saved byte is enough for the
  // way back.
  two.Undo = UndoOf(second, {{7, 1}});
  two.Patch = Payload({DataRecord(7, BytesOf("R"))});
  FurtherPair three;  // without fingerprints: never chosen by them
  three.Name = "game-1.2.dat";
  three.CutTo = 3;
  three.Patch = Payload({RunRecord(0, 2, 0x20)});
  block.Pairs = {two, three};
  return block;
}

// Version2Block with a change.
template <typename Change>
CheckBlock Changed(Change change) {
  CheckBlock block = Version2Block();
  change(block);
  return block;
}

// The bytes with one bit flipped at position at.
Bytes Damaged(Bytes bytes, size_t at) {
  bytes[at] ^= 0x08;
  return bytes;
}

// Undo data whose range ends one byte past the original's length.
Bytes UndoPastItsLength() {
  Bytes undo = UndoOf(Bytes(4, 1), {{2, 2}});
  // The range starts at 2 in an original of 4 bytes, so a length of 3 ends it at 5. The byte added
  // below supplies the third saved byte, which leaves the range's end as the thing that is wrong,
  // not a shortage of data.
  undo[24] = 3;  // the range's length, 2, made 3
  undo.push_back(1);
  return undo;
}

std::vector<Sample> Samples() {
  const Bytes records = Payload({DataRecord(0x14E, BytesOf("AB")), RunRecord(0x10, 17, 0xCD),
                                 DataRecord(0x454F45, BytesOf("xy")), RunRecord(0x30, 0, 1)});
  const Bytes full = Encoded(
      Fingerprinted(Bytes(4000, 7), Bytes(4543304, 9), "Исправляет диалоги.\nВторая строка\r\n"));
  CheckBlock notesOnly;
  notesOnly.Description = "Только заметки";
  Bytes otherVersion = full;
  otherVersion[8] = 3;
  Bytes damaged = full;
  damaged[20] ^= 0x01;
  Bytes signingTail(8 - (records.size() + full.size()) % 8, 0);
  signingTail.insert(signingTail.end(), {0x08, 0x02, 0, 0, 0, 2, 2, 0});
  signingTail.resize(signingTail.size() + 600, 0x30);

  const Bytes exampleOriginal = BytesOf("123456789");
  const Bytes examplePatched = BytesOf("A23456789");
  const Bytes example = Join({Payload({DataRecord(0, BytesOf("A"))}),
                              Encoded(Fingerprinted(exampleOriginal, examplePatched, "Hi!"))});

  // The write-up's example of version 2: the same first pair, named, with
  // its way back and the description, and a second original "12345" whose
  // patch puts "B" at offset 2.
  CheckBlock example2Block = Fingerprinted(exampleOriginal, examplePatched, "Hi!");
  example2Block.Version = kCheckBlockVersion2;
  example2Block.Name = "g.dat";
  example2Block.Undo = UndoOf(exampleOriginal, {{0, 1}});
  FurtherPair second;
  second.HasFingerprints = true;
  second.Original = FingerprintOf(BytesOf("12345"));
  second.Patched = FingerprintOf(BytesOf("12B45"));
  second.Patch = Payload({DataRecord(2, BytesOf("B"))});
  example2Block.Pairs = {second};
  const Bytes example2 = Join({Payload({DataRecord(0, BytesOf("A"))}), Encoded(example2Block)});

  CheckBlock v2NotesOnly;
  v2NotesOnly.Version = kCheckBlockVersion2;
  v2NotesOnly.Description = "Только заметки";
  const Bytes prints = Prints(exampleOriginal, examplePatched);
  const Bytes patch = Payload({DataRecord(0, BytesOf("A"))});
  return {
      {"fingerprints_and_notes", PatchExecutable(Join({records, full}))},
      {"signed_after_the_block", PatchExecutable(Join({records, full, signingTail}))},
      {"fingerprints_only",
       PatchExecutable(Join({records, Encoded(Fingerprinted(Bytes{}, Bytes(3, 0), ""))}))},
      {"notes_only", PatchExecutable(Join({records, Encoded(notesOnly)}))},
      {"no_block", PatchExecutable(records)},
      {"truncation_size_instead", PatchExecutable(Join({records, Bytes{0x00, 0x10, 0x00}}))},
      {"damaged_block", PatchExecutable(Join({records, damaged}))},
      {"block_cut_short", PatchExecutable(Join({records, Bytes(full.begin(), full.end() - 1)}))},
      {"other_version", PatchExecutable(Join({records, Resealed(otherVersion)}))},
      {"example", PatchExecutable(example, 512)},
      {"v2_every_section", PatchExecutable(Join({records, Encoded(Version2Block())}))},
      {"v2_notes_only", PatchExecutable(Join({records, Encoded(v2NotesOnly)}))},
      {"v2_no_sections", PatchExecutable(Join({records, Sealed({})}))},
      {"v2_later_kinds_passed_over",
       PatchExecutable(Join(
           {records, Sealed(Join({Section(40, BytesOf("later")), Section(1, prints), Section(9, {}),
                                  Section(9, BytesOf("again")),
                                  Section(7, Join({Section(8, patch), Section(12, {1, 2})}))}))}))},
      {"v2_known_kind_twice",
       PatchExecutable(Join({records, Sealed(Join({Section(1, prints), Section(1, prints)}))}))},
      {"v2_fingerprints_of_the_wrong_size",
       PatchExecutable(
           Join({records, Sealed(Section(1, Bytes(prints.begin(), prints.end() - 1)))}))},
      {"v2_section_flags",
       PatchExecutable(Join({records, Sealed(Section(2, BytesOf("g.dat"), 0x0001))}))},
      {"v2_pair_without_patch",
       PatchExecutable(Join({records, Sealed(Section(7, Section(1, prints)))}))},
      {"v2_patch_outside_a_pair", PatchExecutable(Join({records, Sealed(Section(8, patch))}))},
      {"v2_description_in_a_pair",
       PatchExecutable(Join(
           {records, Sealed(Section(7, Join({Section(3, BytesOf("x")), Section(8, patch)})))}))},
      {"v2_sections_short_of_the_end",
       PatchExecutable(Join({records, Sealed(Join({Section(2, BytesOf("g.dat")), Bytes(7, 0)}))}))},
      {"v2_undo_past_the_length",
       PatchExecutable(Join({records, Sealed(Section(4, UndoPastItsLength()))}))},
      {"v2_undo_with_bytes_left_over",
       PatchExecutable(
           Join({records, Sealed(Section(4, Join({UndoOf(Bytes(4, 1), {{2, 2}}), Bytes{0}})))}))},
      {"example2", PatchExecutable(example2, 512)},
      // Behind the mark that mkpatch sets, whatever is not a valid block of
      // ours is a damaged one.
      {"marked_valid", WithBlockMark(PatchExecutable(Join({records, Encoded(Version2Block())})))},
      {"marked_valid_version_1", WithBlockMark(PatchExecutable(Join({records, full})))},
      {"marked_damaged_block", WithBlockMark(PatchExecutable(Join({records, damaged})))},
      {"marked_no_block", WithBlockMark(PatchExecutable(records))},
      {"marked_truncation_size_instead",
       WithBlockMark(PatchExecutable(Join({records, Bytes{0x00, 0x10, 0x00}})))},
      {"marked_block_cut_short",
       WithBlockMark(PatchExecutable(Join({records, Bytes(full.begin(), full.end() - 1)})))},
      {"marked_head_cut_short",
       WithBlockMark(PatchExecutable(Join({records, Bytes(full.begin(), full.begin() + 20)})))},
      {"marked_other_version",
       WithBlockMark(PatchExecutable(Join({records, Resealed(otherVersion)})))},
      {"marked_v2_damaged",
       WithBlockMark(PatchExecutable(Join({records, Damaged(Encoded(Version2Block()), 150)})))},
      // Sealed, the checksum holding: ours, mark or none.
      {"v2_name_with_a_folder",
       PatchExecutable(Join({records, Sealed(Section(2, BytesOf("..\\outside.dat")))}))},
      {"v2_name_ending_in_a_dot",
       PatchExecutable(Join({records, Sealed(Section(2, BytesOf("a.")))}))},
      {"v2_name_with_a_control_character",
       PatchExecutable(Join({records, Sealed(Section(2, BytesOf("\x1B[2J")))}))},
      {"v2_empty_name", PatchExecutable(Join({records, Sealed(Section(2, {}))}))},
      {"v2_pair_with_a_bar_in_its_name",
       PatchExecutable(Join(
           {records, Sealed(Section(7, Join({Section(2, BytesOf("a|b")), Section(8, patch)})))}))},
      {"v2_cut_not_the_patched_size",
       PatchExecutable(Join({records, Encoded(Changed([](CheckBlock& b) { b.CutTo = 1000; }))}))},
      {"v2_undo_of_another_length",
       PatchExecutable(Join({records, Encoded(Changed([](CheckBlock& b) {
                               b.Undo = UndoOf(Bytes(1535, 0x11), {{600, 4}});
                             }))}))},
      {"v2_undo_into_the_header",
       PatchExecutable(Join({records, Encoded(Changed([](CheckBlock& b) {
                               b.Undo = UndoOf(Bytes(1536, 0x11), {{511, 4}});
                             }))}))},
      {"v2_cut_into_the_header", PatchExecutable(Join({records, Encoded(Changed([](CheckBlock& b) {
                                                         b.CutTo = 500;
                                                         b.Patched.Size = 500;
                                                       }))}))},
      {"v2_further_pair_undo_of_another_length",
       PatchExecutable(Join({records, Encoded(Changed([](CheckBlock& b) {
                               b.Pairs[0].Undo = UndoOf(BytesOf("second releas"), {{7, 1}});
                             }))}))},
  };
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, the bytes of Cyrillic text in UTF-8 are negative and would pass the
    // test for control characters below. As unsigned values they are 0x80 or more and go out
    // unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string HexOf(const Bytes& bytes) {
  std::string out;
  for (const uint8_t byte : bytes) {
    char two[3];
    snprintf(two, sizeof two, "%02X", byte);
    out += two;
  }
  return out;
}

// Returns bare members without braces, so that callers can set them among others in one object.
// The lead goes in front of every key.
std::string PrintsJson(const char* lead, const Fingerprint& original, const Fingerprint& patched) {
  return std::string("\"") + lead + "original_size\": " + std::to_string(original.Size) + ", \"" +
         lead + "original_crc32\": \"" + HexText8(original.Crc32) + "\", \"" + lead +
         "patched_size\": " + std::to_string(patched.Size) + ", \"" + lead + "patched_crc32\": \"" +
         HexText8(patched.Crc32) + "\"";
}

// What a pair of the block holds, as the program read it.
std::string PairJson(const PairCheck& pair) {
  std::string json = "\"fingerprints\": " + std::string(pair.HasFingerprints ? "true" : "false");
  // Written even when the pair has no fingerprints, so the numbers mean something only where the
  // flag before them is true.
  json += ", " + PrintsJson("", pair.Original, pair.Patched);
  json += ", \"name\": " + Quoted(pair.Name);
  json += ", \"cut\": " + (pair.CutTo ? std::to_string(*pair.CutTo) : std::string("null"));
  json += ", \"undo\": ";
  // Both a pair without undo data and one whose data ReadUndo refuses end up as null.
  const std::optional<UndoView> undo =
      pair.Undo.empty() ? std::nullopt : ReadUndo(pair.Undo.data(), pair.Undo.size());
  if (!undo) {
    json += "null";
  } else {
    json += "{\"length\": " + std::to_string(undo->Length) + ", \"ranges\": [";
    for (size_t i = 0; i < undo->Ranges.size(); ++i) {
      const SavedRange& range = undo->Ranges[i];
      json += std::string(i == 0 ? "" : ", ") + "{\"position\": " + std::to_string(range.Position) +
              ", \"bytes\": \"" + HexOf(Bytes(range.Bytes, range.Bytes + range.Length)) + "\"}";
    }
    json += "]}";
  }
  json += ", \"headerless\": ";
  if (!pair.Headerless) {
    json += "null";
  } else {
    json += "{\"header_size\": " + std::to_string(pair.Headerless->HeaderSize) + ", " +
            PrintsJson("", pair.Headerless->Original, pair.Headerless->Patched) + "}";
  }
  return json;
}

std::string BlockJson(const CheckBlock& block) {
  // The first pair's members stand directly in the block's object, and the further pairs go into
  // "pairs". Only those carry a "patch", because the first pair's patch is the payload itself,
  // listed under "records".
  std::string json =
      "{\"version\": " + std::to_string(block.Version) + ", " + PairJson(block.First());
  json += ", \"description\": " + Quoted(block.Description) + ", \"pairs\": [";
  for (size_t i = 0; i < block.Pairs.size(); ++i) {
    json += std::string(i == 0 ? "" : ", ") + "{" + PairJson(block.Pairs[i]) + ", \"patch\": \"" +
            HexOf(block.Pairs[i].Patch) + "\"}";
  }
  return json + "]}";
}

// What makes a block of ours damaged, in the words of the reader of the
// write-up.
std::string FaultJson(BlockFault fault) {
  switch (fault) {
    case BlockFault::None:
      return "null";
    case BlockFault::Missing:
      return "\"missing\"";
    case BlockFault::CutShort:
      return "\"cut short\"";
    case BlockFault::Checksum:
      return "\"checksum\"";
    case BlockFault::Rules:
      return "\"rules\"";
    case BlockFault::Name:
      return "\"name\"";
  }
  return "\"?\"";
}

// What the program's own code reads from the file, as JSON.
std::string ReadAsTheProgramDoes(const std::string& path) {
  ByteFile file;
  file.BindName(path);
  file.OpenForReading();
  const PayloadLocation payload = LocatePayload(file);
  std::string json =
      "{\"payload\": " + std::to_string(payload.FirstRecord - 5) + ", \"records\": [";
  PatchReader reader(file, payload.FirstRecord);
  PatchRecord record;
  for (bool first = true; reader.Next(record); first = false) {
    if (!first) json += ", ";
    json += "{\"offset\": " + std::to_string(record.Offset);
    if (record.IsRun()) {
      json += ", \"run_count\": " + std::to_string(record.RunCount) +
              ", \"run_value\": " + std::to_string(record.RunValue) + "}";
    } else {
      json += ", \"data\": \"" + HexOf(Bytes(record.Data, record.Data + record.Length)) + "\"}";
    }
  }
  json += "], \"end\": " + std::to_string(reader.Position()) + ", \"block\": ";
  uint8_t head[kBlockMarkAt + kBlockMarkSize] = {};
  file.SeekTo(0);
  const uint32_t got = file.ReadCounted(head, sizeof head);
  const BlockRead read = JudgeCheckBlockIn(file, reader.Position(), HasBlockMark(head, got));
  file.CloseByteFile();
  json += read.Block ? BlockJson(*read.Block) : "null";
  return json + ", \"damaged\": " + FaultJson(read.Fault) + "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: write_samples FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  std::string expected = "{";
  bool first = true;
  for (const Sample& sample : Samples()) {
    const std::string path = folder + sample.name + ".exe";
    FILE* out = fopen(path.c_str(), "wb");
    // Closing is checked as well, since buffered bytes may fail to reach the disk only then. The
    // file must also be closed before ReadAsTheProgramDoes opens it by name.
    if (out == nullptr ||
        fwrite(sample.file.data(), 1, sample.file.size(), out) != sample.file.size() ||
        fclose(out) != 0) {
      fprintf(stderr, "write_samples: cannot write %s\n", path.c_str());
      return 1;
    }
    expected +=
        std::string(first ? "" : ",\n ") + Quoted(sample.name) + ": " + ReadAsTheProgramDoes(path);
    first = false;
  }
  expected += "}\n";
  // Written last, after every sample is on disk and read back; a sample that cannot be written
  // ends the run before this point with exit code 1.
  FILE* out = fopen((folder + "expected.json").c_str(), "wb");
  if (out == nullptr || fputs(expected.c_str(), out) < 0 || fclose(out) != 0) return 1;
  return 0;
}
