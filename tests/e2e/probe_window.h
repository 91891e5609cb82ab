// A small window program of known shape that the driver's own tests run
// against: the driver test executable becomes it when started with --probe.
#pragma once

namespace probe {

inline constexpr int kLeft = 100;
inline constexpr int kTop = 50;
inline constexpr int kClientWidth = 300;
inline constexpr int kClientHeight = 120;
inline constexpr int kExitStatus = 7;
// When the system would not create the window.
inline constexpr int kNoWindowStatus = 3;
inline constexpr const char* kCaption = "Проба";

// Runs the window until it is closed; returns kExitStatus.
int RunProbeWindow();

}  // namespace probe
