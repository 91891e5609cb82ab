// Copies and moves that go through our own calls, so that every byte written
// is written by this program.
#include <cstdint>
#include <vector>

#include "host/byte_file.h"
#include "host/file_handle.h"
#include "host/host.h"
#include "host/last_error_win32.h"
#include "host/wide_text.h"
#include "host/win32.h"

NewCopyResult CopyOpenFileToNew(ByteFile& source, std::string_view target) {
  if (!source.IsOpen()) return NewCopyResult::Failed;
  const HANDLE in = source.RawHandle();
  const WideText name = WideFromUtf8(target);
  // Asked for before the target is made: a raise for want of memory leaves
  // nothing open and nothing half-made.
  ByteList buffer(kFilePiece);
  FileHandle out(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.IsValid()) {
    return LastErrorIsNameTaken() ? NewCopyResult::TargetExists : NewCopyResult::Failed;
  }
  LARGE_INTEGER start{};
  bool ok = SetFilePointerEx(in, start, nullptr, FILE_BEGIN) != 0;
  while (ok) {
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    DWORD written = 0;
    ok = WriteFile(out.Get(), buffer.data(), got, &written, nullptr) && written == got;
  }
  // On the disk before it gets a name that says it is whole.
  ok = ok && FlushFileBuffers(out.Get());
  ok = out.Close() && ok;
  if (!ok) {
    DeleteFileW(name.c_str());
    return NewCopyResult::Failed;
  }
  return NewCopyResult::Copied;
}

MoveResult MoveToNewName(std::string_view source, std::string_view target) {
  if (MoveFileExW(WideFromUtf8(source).c_str(), WideFromUtf8(target).c_str(), 0)) {
    return MoveResult::Moved;
  }
  return LastErrorIsNameTaken() ? MoveResult::TargetExists : MoveResult::Failed;
}

bool IsReadOnlyFile(std::string_view name) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(name).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
  // count as read-only.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}
