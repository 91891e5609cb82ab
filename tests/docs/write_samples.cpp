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
#include "patch/check_block.h"
#include "patch/crc32.h"
#include "patch/patch_reader.h"
#include "patch/payload_locator.h"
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
  const size_t covered = block.size() - 4;
  const uint32_t crc = Crc32Of(block.data(), covered);
  for (int i = 0; i < 4; ++i) block[covered + i] = static_cast<uint8_t>(crc >> (8 * i));
  return block;
}

std::vector<Sample> Samples() {
  const Bytes records = Payload({DataRecord(0x14E, BytesOf("AB")), RunRecord(0x10, 17, 0xCD),
                                 DataRecord(0x454F45, BytesOf("xy")), RunRecord(0x30, 0, 1)});
  const Bytes full = Encoded(
      Fingerprinted(Bytes(4000, 7), Bytes(4543304, 9), "Исправляет диалоги.\nВторая строка\r\n"));
  CheckBlock notesOnly;
  notesOnly.Description = "Только заметки";
  Bytes otherVersion = full;
  otherVersion[8] = 2;
  Bytes damaged = full;
  damaged[20] ^= 0x01;
  Bytes signingTail(8 - (records.size() + full.size()) % 8, 0);
  signingTail.insert(signingTail.end(), {0x08, 0x02, 0, 0, 0, 2, 2, 0});
  signingTail.resize(signingTail.size() + 600, 0x30);

  const Bytes exampleOriginal = BytesOf("123456789");
  const Bytes examplePatched = BytesOf("A23456789");
  const Bytes example = Join({Payload({DataRecord(0, BytesOf("A"))}),
                              Encoded(Fingerprinted(exampleOriginal, examplePatched, "Hi!"))});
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
  };
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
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
  const std::optional<CheckBlock> block = ReadCheckBlock(file, reader.Position());
  file.CloseByteFile();
  if (!block) return json + "null}";
  json += "{\"fingerprints\": " + std::string(block->HasFingerprints ? "true" : "false");
  json += ", \"original_size\": " + std::to_string(block->Original.Size);
  json += ", \"original_crc32\": \"" + HexText8(block->Original.Crc32) + "\"";
  json += ", \"patched_size\": " + std::to_string(block->Patched.Size);
  json += ", \"patched_crc32\": \"" + HexText8(block->Patched.Crc32) + "\"";
  json += ", \"description\": " + Quoted(block->Description);
  return json + "}}";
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
  FILE* out = fopen((folder + "expected.json").c_str(), "wb");
  if (out == nullptr || fputs(expected.c_str(), out) < 0 || fclose(out) != 0) return 1;
  return 0;
}
