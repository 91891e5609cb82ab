// The patch description shown at start-up: the description file's text or
// the built-in summary. Portable: nothing here touches the platform.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The executable's file name without its directory and without its last
// extension: "C:\games\my.patch.exe" gives "my.patch".
std::string ExeBaseName(std::string_view executablePath);

// The description file's bytes as UTF-8 text for the window. After a UTF-16
// byte order mark (FF FE little-endian, FE FF big-endian; dropped) it is read
// as UTF-16 and ends before the first U+0000. Otherwise the text ends before
// the first NUL byte, and it is read as UTF-8 when it starts with a UTF-8
// byte order mark (which is dropped) or when it is valid UTF-8 holding some
// non-ASCII byte, and as code page 1251 otherwise. A line feed without a
// carriage return before it becomes CR LF, so that the edit box breaks there.
std::string DescriptionForDisplay(std::string_view bytes);

// The five pieces appended to the description box when there is no
// description file, in order.
std::array<std::string, 5> BuiltInSummary(uint64_t executableSize, std::string_view exeBaseName);

// The text of the description file as loaded at start-up; kept for the whole
// run and released by the shut-down.
extern std::string DescriptionText;
void ReleaseDescriptionText();
