// The patch description shown at start-up: the description file's text or
// the built-in summary. Portable: nothing here touches the platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"

// The most of a description the box is given, in characters (a carriage
// return not counted, so that a line break counts as one whatever the file's
// line ends), and the most of one paragraph (between two line breaks). Under
// Wine the box's line wrapping takes time that grows with the square of a
// paragraph's length and with the whole text's; within these the window
// comes up in well under a second (bench/wine_description).
inline constexpr size_t kShownTextLimit = 16 * 1024;
inline constexpr size_t kShownParagraphLimit = 4 * 1024;
// The most of a description file that is read: a byte order mark, then four
// bytes for each character the box can show and one more, the most any
// encoding takes. A text of this many bytes may go on beyond them.
inline constexpr size_t kDescriptionBytesRead = 3 + 4 * (kShownTextLimit + 1);

// The description file's bytes as UTF-8 text for the window. After a UTF-16
// byte order mark (FF FE little-endian, FE FF big-endian; dropped) it is read
// as UTF-16 and ends before the first U+0000. Otherwise the text ends before
// the first NUL byte, and it is read as UTF-8 when it starts with a UTF-8
// byte order mark (which is dropped) or when it is valid UTF-8 holding some
// non-ASCII byte, and as code page 1251 otherwise. A line feed without a
// carriage return before it becomes CR LF, so that the edit box breaks there.
Text DescriptionForDisplay(std::string_view bytes);

// The displayed description as the box is given it: whole when it fits the
// limits, else its beginning, cut after the last whole line that fits (inside
// a line only when that line alone is too long), followed by a closing line
// that names the description file, or, when descriptionFile is empty (a text
// that came from no file), the closing mark alone.
Text DescriptionWithinLimits(Text text, std::string_view descriptionFile);
// The first bytes of a description as the box is given them:
// DescriptionForDisplay within the limits, decoding no more than the box can
// show. Only the first kDescriptionBytesRead bytes count; when there are that
// many, the text is taken as going on beyond them, so that a character they
// cut short decides nothing about the encoding.
Text DescriptionForBox(std::string_view bytes, std::string_view descriptionFile);

// The five pieces appended to the description box when there is no
// description file, in order.
std::array<Text, 5> BuiltInSummary(uint64_t executableSize, std::string_view exeBaseName);
