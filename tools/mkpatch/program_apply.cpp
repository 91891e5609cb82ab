#include "mkpatch/program_apply.h"

#include "base/exception.h"
#include "host/byte_file.h"
#include "mkpatch/tool_error.h"
#include "mkpatch/tool_files.h"
#include "patch/record_list.h"
#include "patch/record_table.h"
#include "patch/record_writer.h"

namespace mkpatch {

void WriteWithProgram(const std::string& name, const std::vector<PatchRecord>& records) {
  RecordTable table;
  table.Reserve(records.size());
  for (const PatchRecord& r : records) AppendRecordRow(table, r);
  ByteFile file;
  file.BindName(name);
  file.OpenExisting();
  WriteRecords(file, table);
  file.CloseByteFile();
}

std::string ApplyWithProgram(std::string_view original, const std::vector<PatchRecord>& records) {
  PendingFile scratch = PendingFile::Scratch("apply");
  scratch.Write(original);
  scratch.Finish();
  try {
    WriteWithProgram(scratch.TemporaryName(), records);
  } catch (const Exception& e) {
    throw Refusal{scratch.Shown() + ": the program's writer failed: " + IoErrorText(e.Code)};
  }
  return ReadBack(scratch);
}

}  // namespace mkpatch
