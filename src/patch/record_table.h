// The hidden table of records: one row per record of the payload, four text
// columns. The window keeps it; only the patch operations read it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

enum RecordColumn : size_t {
  kNumberColumn,
  kStartColumn,
  kEndColumn,
  kActionColumn,
  kRecordColumns
};

class RecordTable {
 public:
  size_t RowCount() const { return rows_.size(); }
  // Rows added by a larger count start with empty cells.
  void SetRowCount(size_t count) { rows_.resize(count); }
  const std::string& Cell(size_t column, size_t row) const { return rows_.at(row).at(column); }
  void SetCell(size_t column, size_t row, std::string text) {
    rows_.at(row).at(column) = std::move(text);
  }

 private:
  std::vector<std::array<std::string, kRecordColumns>> rows_;
};
