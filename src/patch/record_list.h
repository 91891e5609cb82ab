// Reading a payload's records into the RecordTable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "patch/patch_reader.h"
#include "patch/patch_record.h"
#include "patch/record_table.h"

// Appends the record's row, Action "Execute".
void AppendRecordRow(RecordTable& table, const PatchRecord& record);

// Reads every record of bytes[0, size), which start with the first record,
// up to the terminator, appending a row for each; room for the rows is
// taken once. Returns the position of the byte after "EOF". Bytes that end
// before the terminator raise FileIoError kIoEndOfFile; the rows of the
// records read before stay.
size_t ListRecordRows(const uint8_t* bytes, size_t size, RecordTable& table);
// The same when the records before the end have been counted already.
size_t ListRecordRows(const uint8_t* bytes, size_t size, RecordTable& table, size_t count);
// Records of bytes[0, size) before the terminator, or before the bytes end.
size_t CountRecordsBeforeEnd(const uint8_t* bytes, size_t size);

// The same from a reader, which throws as it does.
void ListRecordRows(PatchReader& reader, RecordTable& table);
