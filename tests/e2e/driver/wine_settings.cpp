/*
 * Changes per-user registry settings and the calling thread's DPI awareness for the lifetime of an
 * object, with each constructor making a change that its destructor takes back. The registry
 * settings matter to programs started while the object exists, so it has to be made before the
 * program is launched.
 */
#include "driver/wine_settings.h"

#include "host/wide_text.h"
#include "host/win32.h"

namespace e2e {
namespace {

constexpr const wchar_t* kAppDefaults = L"Software\\Wine\\AppDefaults\\";
constexpr const wchar_t* kDesktop = L"Control Panel\\Desktop";
constexpr const wchar_t* kLogPixels = L"LogPixels";

}  // namespace

// Wine's ntdll exports this function and Windows' own does not, so its presence is the test.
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
    // An empty key_ tells the destructor that there is nothing to remove.
    key_.clear();
    return;
  }
  static const wchar_t kNo[] = L"N";
  // The size is in bytes and includes the closing null, as REG_SZ data should.
  RegSetValueExW(driver, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNo), sizeof kNo);
  RegCloseKey(driver);
}

UnmanagedWindows::~UnmanagedWindows() {
  if (key_.empty()) return;
  // RegDeleteKeyW refuses a key that has subkeys, so the inner one goes first. The outer key stays
  // if it holds other subkeys.
  RegDeleteKeyW(HKEY_CURRENT_USER, (key_ + L"\\X11 Driver").c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
}

DisplayScale::DisplayScale(int dpi) {
  HKEY desktop = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktop, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      nullptr, &desktop, nullptr) != ERROR_SUCCESS)
    return;
  DWORD value = 0, size = sizeof value, type = 0;
  // A value of another type counts as none.
  hadValue_ = RegQueryValueExW(desktop, kLogPixels, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                               &size) == ERROR_SUCCESS &&
              type == REG_DWORD;
  previous_ = value;
  value = static_cast<DWORD>(dpi);
  RegSetValueExW(desktop, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                 sizeof value);
  RegCloseKey(desktop);
}

DisplayScale::~DisplayScale() {
  HKEY desktop = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktop, 0, KEY_SET_VALUE, &desktop) != ERROR_SUCCESS)
    return;
  // With 96 stored before and 144 set, 96 is written back; with nothing stored, the value is
  // deleted, as writing 0 would not bring back its absence.
  if (hadValue_) {
    const DWORD value = previous_;
    RegSetValueExW(desktop, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
  } else {
    RegDeleteValueW(desktop, kLogPixels);
  }
  RegCloseKey(desktop);
}

namespace {

// SetThreadDpiAwarenessContext, looked up, as older systems lack it.
using SetContext = void*(WINAPI*)(void*);
SetContext ContextSetter() {
  return reinterpret_cast<SetContext>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
}

}  // namespace

ScreenPixels::ScreenPixels() {
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE
  if (const SetContext set = ContextSetter())
    previous_ = set(reinterpret_cast<void*>(static_cast<intptr_t>(-3)));
}

// The context belongs to the calling thread, so the object must end on the thread that made it. A
// null previous_ means that nothing was changed.
ScreenPixels::~ScreenPixels() {
  if (const SetContext set = ContextSetter(); set != nullptr && previous_ != nullptr)
    set(previous_);
}

}  // namespace e2e
