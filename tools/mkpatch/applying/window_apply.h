// A file patched as the patch executable's window patches it: the program's
// own two operations, "Выбрать файл" with the file named and "Патчить!",
// behind a window of the console's that prints what the window would show.
#pragma once

#include <string>

namespace mkpatch {

struct WindowAnswers {
  bool Yes = false;     // every Yes/No box answered yes
  bool Backup = false;  // the backup box ticked
};

// Chooses the file in the patch executable and applies its patch; every
// notice and question goes to notices, in UTF-8 with LF line ends. True when
// the window said "Операция завершена!". What the operations raise is
// thrown, after the way out the program takes (the journal played back).
bool ApplyAsTheWindow(const std::string& executable, const std::string& file,
                      const WindowAnswers& answers, std::string& notices);

}  // namespace mkpatch
