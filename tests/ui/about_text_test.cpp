/*
 * Checks the about text line by line, splitting it at CR LF so that a wrong, missing or extra line
 * shows in the comparison.
 */
#include "ui/about_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find("\r\n", start);
    // At the last line end is npos, and the huge count makes substr take the rest. "a\r\n" gives
    // "a" and "", so a line break after the last line would add an eighth entry.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

// The test target gives the site, forum and notice line its own values.
TEST(AboutText, HasSevenLinesJoinedByCrLf) {
  const std::string text = AboutText();
  EXPECT_EQ(LinesOf(text), (std::vector<std::string>{
                               "Патч создан программой",
                               "Morvane tesselk версия 1.0.1",
                               "",
                               "Наш сайт: https://site.test",
                               "Форум: https://forum.test",
                               "",
                               "Notice line.",
                           }));
}

}  // namespace
