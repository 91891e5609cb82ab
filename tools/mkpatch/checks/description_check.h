// A description file must be a text: the window shows it as one, and the
// check block carries it as one.
#pragma once

#include <string>
#include <string_view>

namespace mkpatch {

// Refuses bytes that are no text: a NUL byte (in UTF-16 with a byte order
// mark, a NUL character), or the start of a program, an archive, an image or
// a PDF document. Throws Refusal: "NAME: not a text file: it starts like a
// Windows program; is it the original?".
void RequireDescriptionText(const std::string& name, std::string_view bytes);

}  // namespace mkpatch
