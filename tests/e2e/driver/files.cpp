/*
 * File helpers for the tests, taking UTF-8 paths and passing them to Windows as UTF-16. Most
 * failures become exceptions that name the call, the error code and the path, while reading a file
 * that cannot be opened gives an empty optional. The temporary folder object creates a folder of
 * its own and removes it with its contents when destroyed.
 */
#include "driver/files.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "host/win32.h"

namespace e2e {
namespace {

std::filesystem::path Native(const std::string& path) {
  return WideFromUtf8(path);
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, DWORD error) {
  throw std::runtime_error(what + " failed with " + std::to_string(error) + " for " + path);
}

}  // namespace

std::string UserTempFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring path(buffer, n);
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return Utf8FromWide(path);
}

TempFolder::TempFolder() {
  // Shared by all objects in the process, so each attempt tries a new number.
  static unsigned counter = 0;
  const std::string base =
      UserTempFolder() + "\\tesselk-e2e-" + std::to_string(GetCurrentProcessId());
  for (;;) {
    path_ = base + "-" + std::to_string(++counter);
    if (CreateDirectoryW(Native(path_).c_str(), nullptr)) return;
    const DWORD error = GetLastError();
    // A name already taken, perhaps left by an earlier process with the same id, only moves on to
    // the next number: with -1 present, -2 is tried. Other errors would repeat forever, so they
    // throw.
    if (error != ERROR_ALREADY_EXISTS) Fail("CreateDirectoryW", path_, error);
  }
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Windows refuses to delete a read-only file, so the attributes are reset before the removal.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Native(path_), ignored))
    SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  std::filesystem::remove_all(Native(path_), ignored);
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  FileHandle file(CreateFileW(Native(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) Fail("CreateFileW", path, GetLastError());
  DWORD written = 0;
  if (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    Fail("WriteFile", path, GetLastError());
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Sharing for writing lets the file be read while another process still holds it open for
  // writing.
  FileHandle file(CreateFileW(Native(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop.
  while (ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
    bytes.append(chunk, got);
  return bytes;
}

void CopyWholeFile(const std::string& from, const std::string& to) {
  // FALSE lets the copy replace an existing file.
  if (!CopyFileW(Native(from).c_str(), Native(to).c_str(), FALSE))
    Fail("CopyFileW", from + " -> " + to, GetLastError());
}

void MakeFolder(const std::string& path) {
  if (!CreateDirectoryW(Native(path).c_str(), nullptr))
    Fail("CreateDirectoryW", path, GetLastError());
}

bool Exists(const std::string& path) {
  // True for folders as well as files.
  return GetFileAttributesW(Native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void SetReadOnly(const std::string& path, bool readOnly) {
  // This replaces the whole attribute set, so flags such as hidden are dropped either way.
  if (!SetFileAttributesW(Native(path).c_str(),
                          readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL))
    Fail("SetFileAttributesW", path, GetLastError());
}

}  // namespace e2e
