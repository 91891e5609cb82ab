#include "ui/open_file_dialog.h"

#include "host/wide_text.h"
#include "host/win32.h"

// Not part of the lean <windows.h>.
#include <commdlg.h>

namespace {

// Room for the longest path Windows has, so a chosen name is never cut.
constexpr size_t kNameCapacity = 32768;

// The platform's own defaults for an empty option set; the current
// directory is left where the user's choice puts it.
constexpr DWORD kOptions = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER |
                           OFN_LONGNAMES | OFN_ENABLESIZING;

}  // namespace

void OpenFileDialog::SetFilter(std::string_view filter) {
  filter_ = WideFromUtf8(filter);
  wchar_t* const units = filter_.data();
  for (size_t i = 0; i < filter_.size(); ++i) {
    if (units[i] == L'|') units[i] = L'\0';
  }
  // The list ends with an empty entry: a NUL after the last one's.
  if (filter_.empty() || units[filter_.size() - 1] != L'\0') filter_.resize(filter_.size() + 1);
}

void OpenFileDialog::SetTitle(std::string_view title) {
  title_ = WideFromUtf8(title);
}

bool OpenFileDialog::Execute() {
  WideText name = WideFromUtf8(fileName_);
  name.resize(kNameCapacity);
  name.data()[kNameCapacity - 1] = L'\0';

  OPENFILENAMEW settings{};
  settings.lStructSize = sizeof settings;
  settings.hwndOwner = owner_;
  settings.lpstrFilter = filter_.empty() ? nullptr : filter_.c_str();
  settings.nFilterIndex = 1;
  settings.lpstrFile = name.data();
  settings.nMaxFile = static_cast<DWORD>(name.size());
  settings.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
  settings.Flags = kOptions;

  // A failure, FNERR_BUFFERTOOSMALL included (it cannot come with this
  // capacity), counts as a cancel.
  if (!GetOpenFileNameW(&settings)) {
    fileName_.clear();
    return false;
  }
  fileName_ = Utf8FromWide(name.data());
  return true;
}
