#include <algorithm>

#include "base/text.h"
#include "host/byte_file.h"
#include "mkpatch/checks/ips_check.h"
#include "mkpatch/commands/commands.h"
#include "mkpatch/executable/executable_info.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/number_text.h"
#include "patch/record_list.h"
#include "patch/record_table.h"

namespace mkpatch {
namespace {

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string RecordShape(const PatchRecord& record) {
  if (!record.IsRun()) return "data, " + Counted(record.Length, "byte", "bytes");
  return "run, " + std::to_string(record.RunCount) + " x " + HexText(record.RunValue);
}

}  // namespace

void RunInfo(const CommandLine& line, Console& console) {
  const std::string& name = line.Files[0];
  RequireRegularFile(name);
  const std::string ips =
      ReadWholeFile(name, kLargestPosition, "the program reads no file beyond 2 GiB");
  if (ips.substr(0, 2) == "MZ") {
    InfoOfExecutable(name, ips, line.Records, console);
    return;
  }
  CheckIpsHeader(name, ips);
  // The host opens files for writing too; the reader gets a copy of its own.
  PendingFile copy = PendingFile::Scratch("info.ips");
  copy.Write(ips);
  copy.Finish();
  const IpsCheck check =
      CheckIpsRecords(name, ips, [&](uint64_t position) { return WalkRecordsIn(copy, position); });
  console.Say(TotalsText(check.Totals));
  if (line.Records) SayRecordTable(check, console);
  for (const std::string& warning : check.Warnings) console.Warn(warning);
}

void SayRecordTable(const IpsCheck& check, Console& console) {
  RecordTable table;
  for (const PatchRecord& r : check.Walk.Records) AppendRecordRow(table, r);
  const size_t numberWidth = std::max<size_t>(6, std::to_string(table.RowCount()).size()) + 2;
  console.Say(Padded("Number", numberWidth) + Padded("Start", 9) + Padded("End", 9) + "Record");
  for (size_t row = 0; row < table.RowCount(); ++row) {
    console.Say(Padded(table.Cell(kNumberColumn, row), numberWidth) +
                Padded(table.Cell(kStartColumn, row), 9) + Padded(table.Cell(kEndColumn, row), 9) +
                RecordShape(check.Walk.Records[row]));
  }
}

}  // namespace mkpatch
