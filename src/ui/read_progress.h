// The window during a long read of the chosen file: it keeps painting and
// answering, takes no input, and once the read has lasted half a second its
// status line tells how far it has come ("Статус: проверка... 37%").
#pragma once

#include <cstdint>

#include "ui/controls.h"

class ReadProgress {
 public:
  // After each block of a read: done bytes of total. The first call of a
  // read starts its clock; one that reads the last byte ends it.
  void Step(Control& statusLine, uint64_t done, uint64_t total);
  // The read is over, whether or not it came to the end: the status line as
  // it was before.
  void End(Control& statusLine);
  bool IsRunning() const { return running_; }

 private:
  bool running_ = false;
  bool shown_ = false;
  DWORD nextStep_ = 0;  // GetTickCount when the progress may show next
  // Every status the program shows fits.
  static constexpr int kStatusCapacity = 64;
  wchar_t statusBefore_[kStatusCapacity] = {};
};
