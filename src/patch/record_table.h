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
  // Rows added by a larger count hold no record.
  void SetRowCount(size_t count) { rows_.resize(count); }
  // Room for this many rows, so that appending them moves nothing.
  void Reserve(size_t count) { rows_.reserve(count); }
  // Appends the record's row with Action "Execute".
  void Append(const PatchRecord& record) { rows_.push_back(Row{record, RecordAction::Execute}); }

  const PatchRecord& Record(size_t row) const { return rows_[row]; }
  RecordAction Action(size_t row) const { return rows_[row].action; }
  void SetAction(size_t row, RecordAction action) { rows_.at(row).action = action; }

  // The cell's text: Number counted from 1 in decimal, Start and End in
  // HexText (End empty for a run that covers no byte), Action "Execute";
  // empty for a row that holds no record.
  Text Cell(size_t column, size_t row) const;

 private:
  // The action lies in the record's padding: a million rows take 24 MB,
  // not 32 (16 MB, not 20, in the 32-bit program).
  struct Row : PatchRecord {
    RecordAction action = RecordAction::None;
  };
  static_assert(sizeof(Row) == sizeof(PatchRecord));
  List<Row> rows_;
};
