#include "ui/read_progress.h"

#include "base/text.h"
#include "base/texts.h"
#include "ui/frame_state.h"

namespace {

// The progress shows once the read has lasted this long, then at most this often.
constexpr DWORD kQuietMs = 500;
constexpr DWORD kStepMs = 250;

// What a read swallows: keys and mouse input to the client area. The frame
// still answers, so that the window can be moved and asked to close.
bool IsClientInput(UINT message) {
  return (message >= WM_KEYDOWN && message <= WM_DEADCHAR) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// Hands on what is queued: painting, the frame, messages sent from other
// programs. A quit event is left for the loops outside, which end on it.
void HandOnQueued() {
  MSG event;
  while (PeekMessageW(&event, nullptr, 0, 0, PM_REMOVE)) {
    if (event.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(event.wParam));
      break;
    }
    if (IsClientInput(event.message)) continue;
    TranslateMessage(&event);
    DispatchMessageW(&event);
  }
  RaiseParkedError();
}

// The share read in whole percent, in 32-bit arithmetic.
int32_t PercentRead(uint64_t done, uint64_t total) {
  while (total > 0xFFFFFF) {
    total >>= 1;
    done >>= 1;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(done) * 100 / static_cast<uint32_t>(total));
}

}  // namespace

void ReadProgress::Step(Control& statusLine, uint64_t done, uint64_t total) {
  const DWORD now = GetTickCount();
  if (!running_) {
    running_ = true;
    nextStep_ = now + kQuietMs;
  }
  HandOnQueued();
  if (done >= total) {
    End(statusLine);
    return;
  }
  // A signed difference of GetTickCount stays right across its wrap.
  if (static_cast<int32_t>(now - nextStep_) < 0) return;
  nextStep_ = now + kStepMs;
  if (!shown_) {
    GetWindowTextW(statusLine.Handle(), statusBefore_, kStatusCapacity);
    shown_ = true;
  }
  statusLine.SetText(
      Joined(kReadingStatusLead, DecimalText(PercentRead(done, total)), kPercentTail));
}

void ReadProgress::End(Control& statusLine) {
  running_ = false;
  if (!shown_) return;
  shown_ = false;
  SetWindowTextW(statusLine.Handle(), statusBefore_);
}
