// The patch description shown at start-up: the description file's text or
// the built-in summary. Portable: nothing here touches the platform.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The description file's bytes as UTF-8 text for the window. After a UTF-16
// byte order mark (FF FE little-endian, FE FF big-endian; dropped) it is read
// as UTF-16 and ends before the first U+0000. Otherwise the text ends before
// the first NUL byte, and it is read as UTF-8 when it starts with a UTF-8
// byte order mark (which is dropped) or when it is valid UTF-8 holding some
// non-ASCII byte, and as code page 1251 otherwise. A line feed without a
// carriage return before it becomes CR LF, so that the edit box breaks there.
std::string DescriptionForDisplay(std::string_view bytes);

// The displayed description as the box is given it: whole when it fits the
// limits (16,384 characters, 1,024 in one paragraph), else its beginning, cut
// after the last whole line that fits (inside a line only when that line alone
// is too long), followed by a closing line that names the description file.
std::string DescriptionWithinLimits(std::string text, std::string_view descriptionFile);
// The description file's bytes as the box is given them: DescriptionForDisplay
// within the limits, decoding no more of a long file than the box can show.
std::string DescriptionForBox(std::string_view bytes, std::string_view descriptionFile);

// The five pieces appended to the description box when there is no
// description file, in order.
std::array<std::string, 5> BuiltInSummary(uint64_t executableSize, std::string_view exeBaseName);

// The text of the description file as loaded at start-up; kept for the whole
// run and released by the shut-down.
extern std::string DescriptionText;
void ReleaseDescriptionText();
