// The hidden table of records: one row per record of the payload, with the
// four columns Number, Start, End and Action. A row holds the record itself
// (its data a view into the payload it was listed from, which only the
// operation that listed it holds and writes from) and what is to be done
// with it; the columns' texts are made only when a text is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/text.h"
#include "patch/patch_record.h"

enum RecordColumn : size_t {
  kNumberColumn,
  kStartColumn,
  kEndColumn,
  kActionColumn,
  kRecordColumns
};

enum class RecordAction : uint8_t {
  None,     // a row that holds no record: every cell empty
  Execute,  // "Execute": the record is written
  Other,    // any other text: the record is passed over
};

class RecordTable {
 public:
  size_t RowCount() const { return rows_.size(); }
  // Rows added by a larger count hold no record. A smaller count keeps the
  // room, so that the next listing is stored where this one was.
  void SetRowCount(size_t count) { rows_.resize(count); }
  // Room for this many rows, so that appending them moves nothing.
  void Reserve(size_t count) { rows_.reserve(count); }
  // Appends the record's row with Action "Execute".
  void Append(const PatchRecord& record) {
    rows_.push_back(
        Row{record.IsRun() ? uintptr_t{record.RunValue} : reinterpret_cast<uintptr_t>(record.Data),
            record.Offset << 8 | static_cast<uint32_t>(RecordAction::Execute), record.Length,
            record.RunCount});
  }

  // The row's record as the reader handed it out: a data record with no
  // run fields, a run with no data.
  PatchRecord Record(size_t row) const {
    const Row& entry = rows_[row];
    PatchRecord record;
    record.Offset = entry.offsetAction >> 8;
    record.Length = entry.length;
    if (entry.length == 0) {
      record.RunCount = entry.runCount;
      record.RunValue = static_cast<uint8_t>(entry.dataOrValue);
    } else {
      record.Data = reinterpret_cast<const uint8_t*>(entry.dataOrValue);
    }
    return record;
  }
  RecordAction Action(size_t row) const {
    return static_cast<RecordAction>(rows_[row].offsetAction & 0xFF);
  }
  void SetAction(size_t row, RecordAction action) {
    uint32_t& word = rows_.at(row).offsetAction;
    word = (word & ~uint32_t{0xFF}) | static_cast<uint32_t>(action);
  }

  // The cell's text: Number counted from 1 in decimal, Start and End in
  // HexText (End empty for a run that covers no byte), Action "Execute";
  // empty for a row that holds no record.
  Text Cell(size_t column, size_t row) const;

 private:
  // A million rows are listed for a large patch, so a row holds only what a
  // record means: 12 bytes in the 32-bit program, 16 natively (a pointer's
  // alignment), where a PatchRecord with the action takes 16 and 24.
  //   dataOrValue   a data record's Data; a run's RunValue
  //   offsetAction  Offset (24 bits) above the RecordAction (8 bits)
  //   length        Length; 0 marks a run
  //   runCount      a run's RunCount; 0 for a data record
  // A row that holds no record is all zero: Action None.
  struct Row {
    uintptr_t dataOrValue;
    uint32_t offsetAction;
    uint16_t length;
    uint16_t runCount;
  };
  static_assert(sizeof(Row) == sizeof(uintptr_t) + 8);
  List<Row> rows_;
};
