#include "driver/wine_settings.h"

#include "host/wide_text.h"
#include "host/win32.h"

namespace e2e {
namespace {

constexpr const wchar_t* kAppDefaults = L"Software\\Wine\\AppDefaults\\";

}  // namespace

bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

UnmanagedWindows::UnmanagedWindows(const std::string& exeFileName) {
  if (!RunsUnderWine()) return;
  key_ = kAppDefaults + WideFromUtf8(exeFileName);
  HKEY driver = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\X11 Driver").c_str(), 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &driver, nullptr) != ERROR_SUCCESS) {
    key_.clear();
    return;
  }
  static const wchar_t kNo[] = L"N";
  RegSetValueExW(driver, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNo), sizeof kNo);
  RegCloseKey(driver);
}

UnmanagedWindows::~UnmanagedWindows() {
  if (key_.empty()) return;
  RegDeleteKeyW(HKEY_CURRENT_USER, (key_ + L"\\X11 Driver").c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
}

}  // namespace e2e
