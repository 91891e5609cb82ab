// The fixed texts, held in code page 1251, read back as the UTF-8 they are
// written in: the letters, the punctuation outside ASCII, every one of them.
#include <string_view>

#include <gtest/gtest.h>

#include "base/texts.h"

namespace {

TEST(FixedTextsTest, ReadAsWritten) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {kInitialCaption, "Morvane tesselk"},
      {kChooseButtonText, "Выбрать файл"},
      {kDescriptionCutMark, "\r\n\r\n[…]"},
      {kDescriptionCutFileLead, " Полный текст — в файле "},
      {kRecoveredAfter, " была прервана.\r\nФайл возвращён в прежнее состояние."},
      {kHeldTail,
       " открыт другой программой.\r\nЗакройте её (например, игру) и выберите файл снова."},
      {kHeaderMissingTail, " нет заголовка (512 байт): патч будет применён с его учётом."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(FixedTextsTest, EveryOneAsItsUtf8) {
#define TESSELK_FIXED_TEXT_CHECK(name, text) EXPECT_EQ(name, std::string_view(text)) << #name;
  TESSELK_FIXED_TEXTS(TESSELK_FIXED_TEXT_CHECK)
#undef TESSELK_FIXED_TEXT_CHECK
}

}  // namespace
