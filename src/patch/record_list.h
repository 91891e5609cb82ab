// Reading a payload's records into memory and into the RecordTable.
#pragma once

#include <vector>

#include "patch/patch_reader.h"
#include "patch/patch_record.h"
#include "patch/record_table.h"

// Appends the record's row: its number counted from 1, Start and End in
// HexText (End empty for a run that covers no byte), Action "Execute".
void AppendRecordRow(RecordTable& table, const PatchRecord& record);

// Reads every record up to the terminator, appending a row for each. Throws
// as the reader does; the rows of the records read before stay.
void ListRecordRows(PatchReader& reader, RecordTable& table);

// As ListRecordRows, and returns the records in stream order.
std::vector<PatchRecord> ListRecords(PatchReader& reader, RecordTable& table);
