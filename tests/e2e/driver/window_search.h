// Finding windows: the top-level windows of a process, a window's children.
#pragma once

#include <string>
#include <vector>

#include "host/win32.h"

namespace e2e {

// Every top-level window that a thread of this process owns, shown or not.
std::vector<HWND> TopLevelWindowsOf(DWORD processId);
// The direct children of a window from the top of the z-order down.
std::vector<HWND> ChildrenInZOrder(HWND parent);
// The first direct child with this class and text (UTF-8), or null.
HWND ChildWithText(HWND parent, const std::string& className, const std::string& text);

}  // namespace e2e
