/*
 * Narrows the DLL search and starts the common controls, looking up by name the system functions
 * that may be absent, so that the program still starts without them.
 */
#include "app/dll_search.h"

#include "host/win32.h"

namespace {

constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

template <typename Function>
Function SystemFunction(const wchar_t* module, const char* name) {
  const HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

}  // namespace

void LimitDllSearch() {
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFunction = BOOL(WINAPI*)(const wchar_t*);
  if (const auto setDefault = SystemFunction<SetDefaultDllDirectoriesFunction>(
          L"kernel32.dll", "SetDefaultDllDirectories")) {
    // A refused call falls through to the older way.
    if (setDefault(kSearchSystem32)) return;
  }
  if (const auto setDirectory =
          SystemFunction<SetDllDirectoryFunction>(L"kernel32.dll", "SetDllDirectoryW")) {
    setDirectory(L"");
  }
}

void LoadCommonControls() {
  using InitCommonControlsFunction = void(WINAPI*)();
  // The handle is never freed: the module must stay loaded for SystemFunction, which finds only
  // loaded modules.
  if (LoadLibraryW(L"comctl32.dll") == nullptr) return;
  if (const auto init =
          SystemFunction<InitCommonControlsFunction>(L"comctl32.dll", "InitCommonControls")) {
    init();
  }
}
