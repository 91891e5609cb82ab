#include "driver/window_search.h"

#include "driver/window_query.h"

namespace e2e {
namespace {

struct Search {
  DWORD processId;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectIfOwnedBy(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (ProcessOf(window) == search->processId) search->found.push_back(window);
  return TRUE;
}

// Far more siblings than any window here has; a cycle in a chain that
// changes while it is walked cannot keep the walk going.
constexpr int kMaxChildren = 1000;

}  // namespace

std::vector<HWND> TopLevelWindowsOf(DWORD processId) {
  Search search{processId, {}};
  EnumWindows(CollectIfOwnedBy, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ChildrenInZOrder(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr && children.size() < kMaxChildren;
       child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

HWND ChildWithText(HWND parent, const std::string& className, const std::string& text) {
  for (HWND child : ChildrenInZOrder(parent))
    if (ClassName(child) == className && WindowText(child) == text) return child;
  return nullptr;
}

}  // namespace e2e
