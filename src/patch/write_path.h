// The one way a chosen file is changed: what the writes will overwrite is
// saved in the file's journal and put on the disk, then the file is written
// and put on the disk, and only then is the journal finished. The apply and
// the way back write so; the journal's playback undoes it (journal.h).
// Several files' writes go as one: every journal is on the disk before the
// first file is written, and every file before the first journal is finished.
#pragma once

#include <cstdint>
#include <span>

#include "host/byte_file.h"
#include "patch/journal.h"
#include "patch/write_plan.h"

// What one file receives: the apply's records, or bytes into ranges.
struct FileWrite {
  Journal* Through;  // made beside the file (Journal::Create), nothing saved in it yet
  ByteFile* File;    // open for writing
  // The records, as WriteRecords writes them; or, when none, ...
  const WritePlan* Plan = nullptr;
  // ... these ranges (each below NewLength) with the bytes that Bytes fills
  // them with, the file left NewLength bytes long.
  const List<ByteRange>* Ranges = nullptr;
  WrittenBytes* Bytes = nullptr;
  uint64_t NewLength = 0;
};

// Saves what each write overwrites into its journal and puts the journal on
// the disk, then writes each file and puts it on the disk. The journals stay,
// each played back on the way out, until FinishWrites (or its PlayBack).
void WriteThrough(std::span<const FileWrite> writes);
// The files are as the writes made them, on the disk: their journals go.
void FinishWrites(std::span<const FileWrite> writes);
