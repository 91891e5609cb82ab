// Texts that come from a file, as a terminal may show them: what a check
// block carries never reaches it with a control character that could cut
// a line or steer the terminal.
#pragma once

#include <string>
#include <string_view>

namespace mkpatch {

// Appends the byte, a control character (below 0x20, and 0x7F) as "\x1B".
void AppendPrintable(std::string& out, char c);
// The text with every control character so written.
std::string Printable(std::string_view text);

}  // namespace mkpatch
