#include "mkpatch/platform/interrupt.h"

#include <atomic>
#include <cstring>

namespace mkpatch {
namespace {

constexpr size_t kLongestName = 4096;
enum SlotState : int { kFree, kFilling, kReady };

// Plain storage and lock-free flags: the handlers read them from a signal
// or another thread, where nothing may lock or allocate.
struct Slot {
  std::atomic<int> State{kFree};
  char Name[kLongestName];
};
Slot g_slots[kTemporarySlots];

static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int RememberTemporary(const std::string& name) {
  if (name.size() >= kLongestName) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].State.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(g_slots[i].Name, name.c_str(), name.size() + 1);
    g_slots[i].State.store(kReady);
    return i;
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot >= 0 && slot < kTemporarySlots) g_slots[slot].State.store(kFree);
}

const char* RememberedTemporary(int slot) {
  return g_slots[slot].State.load() == kReady ? g_slots[slot].Name : nullptr;
}

}  // namespace mkpatch
