// Every fixed text the program shows, exactly as shown, written here in
// UTF-8: TEXT(name, text), one a line. The program holds them in code page
// 1251, a byte a character (half the room of a Cyrillic text in UTF-8),
// and puts them back into UTF-8 as it starts, before any other initialiser
// (texts.cpp); each name is a FixedText, a std::string_view of that UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/cp1251.h"

// clang-format off
#define TESSELK_FIXED_TEXTS(TEXT)                                                                        \
  TEXT(kInitialCaption, "Morvane tesselk")                                                               \
  TEXT(kStatusLabelText, "Label1")                                                                       \
  TEXT(kChooseButtonText, "Выбрать файл")                                                                \
  TEXT(kPatchButtonText, "Патчить!")                                                                     \
  TEXT(kAboutButtonText, "О программе...")                                                               \
  TEXT(kBackupCheckText, " Создать резервную копию файла")                                               \
                                                                                                         \
  /* Closes a description shown only in part; when it came from a description */                         \
  /* file, the lead and the file's name follow. */                                                       \
  TEXT(kDescriptionCutMark, "\r\n\r\n[…]")                                                               \
  TEXT(kDescriptionCutFileLead, " Полный текст — в файле ")                                              \
                                                                                                         \
  /* The summary shown when there is no description file, piece by piece. */                             \
  TEXT(kSummaryMaker, " Патч создан программой Morvane tesselk!\r\n\r\n")                                \
  TEXT(kSummaryParameters, " Параметры:\r\n")                                                            \
  TEXT(kSummaryDate, " Дата создания патча: 1/4/2015 4:39:29     \r\n")                                  \
  TEXT(kSummarySizeLead, " Размер патча: ")                                                              \
  TEXT(kSummarySizeTail, " байт\r\n")                                                                    \
  TEXT(kSummaryNameLead, " Имя патча: ")                                                                 \
  TEXT(kSummaryNameTail, ".exe")                                                                         \
                                                                                                         \
  /* Lines of the About text; the site, forum and notice line come from the build. */                    \
  TEXT(kAboutMaker, "Патч создан программой")                                                            \
  TEXT(kAboutVersion, "Morvane tesselk версия 1.0.1")                                                    \
  TEXT(kAboutSiteLead, "Наш сайт: ")                                                                     \
  TEXT(kAboutForumLead, "Форум: ")                                                                       \
                                                                                                         \
  /* What the patch operations say. */                                                                   \
  TEXT(kOpenDialogFilter, "Any file (*.*)|*.*")                                                          \
  TEXT(kOpenDialogTitle, " Пожалуйста, откройте оригинальный файл...")                                   \
                                                                                                         \
  TEXT(kChooseOriginalNotice, "Выберите оригинальный файл!")                                             \
  TEXT(kInvalidPayloadNotice, "Неправильный IPS файл!")                                                  \
  TEXT(kFileChosenStatus, "Статус: файл выбран!")                                                        \
  /* More than one file given on the command line or dropped on the window. */                           \
  TEXT(kOneFileNotice, "Выберите один файл.")                                                            \
  /* A long read of the chosen file, followed by the share read: "Статус: проверка... 37%". */           \
  TEXT(kReadingStatusLead, "Статус: проверка... ")                                                       \
  TEXT(kPercentTail, "%")                                                                                \
                                                                                                         \
  /* Joined around a file name: "Резервная копия файла fix.exe_backup не создана!". */                   \
  TEXT(kCopyFailedBefore, "Резервная копия файла ")                                                      \
  TEXT(kCopyFailedAfter, " не создана!")                                                                 \
  TEXT(kBackupSuffix, "_backup")                                                                         \
                                                                                                         \
  /* Followed by the backup's file name. */                                                              \
  TEXT(kBackupMadeNotice, "Создана резервная копия файла: ")                                             \
  TEXT(kDoneNotice, "Операция завершена!")                                                               \
  /* Joined around the working copy's full path. */                                                      \
  TEXT(kRemoveFailedBefore, "Не удалось удалить рабочую копию ")                                         \
  TEXT(kRemoveFailedAfter, "!")                                                                          \
  TEXT(kDoneStatus, "      Статус: выполнено!")                                                          \
  TEXT(kWaitingStatus, "         Статус: ожидание...")                                                   \
                                                                                                         \
  /* A payload with fingerprints refuses a file that is not the one it was made for. */                  \
  TEXT(kAlreadyPatchedNotice, "Этот файл уже пропатчен!")                                                \
  /* Then on lines of their own: the expected file and the chosen one, as */                             \
  /* "Ожидается: 300 байт, CRC32 0000ABCD". */                                                           \
  TEXT(kWrongFileNotice, "Выбранный файл не подходит для этого патча!")                                  \
  TEXT(kExpectedLead, "Ожидается: ")                                                                     \
  TEXT(kChosenLead, "Выбран: ")                                                                          \
  TEXT(kSizeTail, " байт, CRC32 ")                                                                       \
  TEXT(kLineBreak, "\r\n")                                                                               \
  /* Followed, when a backup was made, by a line with the backup notice. */                              \
  TEXT(kNotAsExpectedNotice, "Файл после патча не совпадает с ожидаемым!")                               \
                                                                                                         \
  /* The Action cell of a record that is to be written. */                                               \
  TEXT(kExecuteAction, "Execute")                                                                        \
                                                                                                         \
  /* Joined around the chosen file's name: a journal beside it was played back. */                       \
  TEXT(kRecoveredBefore, "Прошлая установка патча в файл ")                                              \
  TEXT(kRecoveredAfter, " была прервана.\r\nФайл возвращён в прежнее состояние.")                        \
  /* Joined the same way: the journal did not fit the file that stands there now. */                     \
  TEXT(kChangedSinceAfter, " была прервана, но с тех пор файл изменился.\r\nФайл оставлен как есть.")    \
  /* "Рядом с game.dat уже есть файл game.dat_journal, созданный не патчем.\r\n…" */                     \
  TEXT(kForeignJournalBefore, "Рядом с ")                                                                \
  TEXT(kForeignJournalMiddle, " уже есть файл ")                                                         \
  TEXT(kForeignJournalAfter, ", созданный не патчем.\r\nПереименуйте его и выберите файл снова.")        \
  /* "Не удалось создать файл game.dat_journal рядом с game.dat.\r\nФайл не изменён." */                 \
  TEXT(kJournalFailedBefore, "Не удалось создать файл ")                                                 \
  TEXT(kJournalFailedMiddle, " рядом с ")                                                                \
  TEXT(kJournalFailedAfter, ".\r\nФайл не изменён.")                                                     \
  TEXT(kPayloadChangedNotice, "Файл патча изменился после выбора файла.\r\nВыберите файл снова.")        \
  TEXT(kDamagedPatchNotice, "Патч повреждён: его записи не дают ожидаемого файла.\r\nФайл не изменён.")  \
  /* A check block of ours that is missing, cut short, fails its checksum or */                          \
  /* breaks its rules: the patch executable patches nothing. */                                          \
  TEXT(kDamagedBlockNotice, "Патч повреждён: его данные испорчены.\r\nФайл не изменён.")                 \
                                                                                                         \
  /* What a patch executable with a check block of ours says to get the player */                        \
  /* past an obstacle; each is joined around the chosen file's name. */                                  \
  TEXT(kFileLead, "Файл ")                                                                               \
  TEXT(kReadOnlyAskTail, " доступен только для чтения.\r\nСнять этот атрибут и продолжить?")             \
  TEXT(kNoRightsLead, "Нет прав на запись в файл ")                                                      \
  TEXT(kNoRightsAskTail, ".\r\nЗапустить патч от имени администратора?")                                 \
  TEXT(kNoRightsTail, ".")                                                                               \
  TEXT(kHeldTail, " открыт другой программой.\r\nЗакройте её (например, игру) и выберите файл снова.")   \
  /* The file chosen is no longer the one identified when it was chosen. */                              \
  TEXT(kChangedSinceChoiceTail, " изменился после выбора.\r\nВыберите файл снова.")                      \
  /* The way back from an already patched file. */                                                       \
  TEXT(kRestoreAsk, "Этот файл уже пропатчен!\r\nВернуть оригинал?")                                     \
  TEXT(kRestoredNotice, "Оригинал восстановлен.")                                                        \
  /* Closes the mismatch notice of a block that names its originals. */                                  \
  TEXT(kWrongVersionLine, "Нужен файл той версии игры, для которой сделан патч.")                        \
  /* A copier's header in front of the original, or missing from it; joined */                           \
  /* around the chosen file's name. */                                                                   \
  TEXT(kHeaderLead, "В файле ")                                                                          \
  TEXT(kHeaderPresentTail, " есть заголовок (512 байт): патч будет применён с его учётом.")              \
  TEXT(kHeaderMissingTail, " нет заголовка (512 байт): патч будет применён с его учётом.")

// clang-format on

namespace fixed_texts {

#define TESSELK_FIXED_TEXT_UTF8(name, text) text,
inline constexpr std::string_view kUtf8[] = {TESSELK_FIXED_TEXTS(TESSELK_FIXED_TEXT_UTF8)};
#undef TESSELK_FIXED_TEXT_UTF8

#define TESSELK_FIXED_TEXT_INDEX(name, text) name##Index,
enum : size_t { TESSELK_FIXED_TEXTS(TESSELK_FIXED_TEXT_INDEX) kCount };
#undef TESSELK_FIXED_TEXT_INDEX

// Where a text starts in the UTF-8 of them all.
consteval size_t Utf8Offset(size_t index) {
  size_t offset = 0;
  for (size_t i = 0; i < index; ++i) offset += kUtf8[i].size();
  return offset;
}
inline constexpr size_t kUtf8Size = Utf8Offset(kCount);

// The character that starts at text[at], at moved past it.
consteval char32_t NextCharacter(std::string_view text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t c = lead & (0x3Fu >> more);
  for (int i = 0; i < more; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at++]) & 0x3Fu);
  return c;
}

// Reached only at compile time, where it stops the build: a fixed text
// holds a character that code page 1251 lacks.
char CharacterOutsideCp1251();

// ASCII and the letters А to я map straight; only the rest is looked up, so
// that every compiler's limit on the steps of a constant evaluation holds.
consteval char Cp1251Byte(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<char>(0xC0 + (c - 0x0410));
  for (unsigned byte = 0x80; byte < 0xC0; ++byte) {
    if (Cp1251Character(static_cast<unsigned char>(byte)) == c) return static_cast<char>(byte);
  }
  return CharacterOutsideCp1251();
}

inline constexpr size_t kCp1251Size = []() consteval {
  size_t size = 0;
  for (std::string_view text : kUtf8) {
    for (size_t at = 0; at < text.size(); ++size) NextCharacter(text, at);
  }
  return size;
}
();

// All the texts in code page 1251, one after the other.
consteval std::array<char, kCp1251Size> Cp1251Texts() {
  std::array<char, kCp1251Size> bytes{};
  size_t n = 0;
  for (std::string_view text : kUtf8) {
    for (size_t at = 0; at < text.size();) bytes[n++] = Cp1251Byte(NextCharacter(text, at));
  }
  return bytes;
}

}  // namespace fixed_texts

// The UTF-8 of all the texts, filled as the program starts.
extern char kFixedTextsUtf8[fixed_texts::kUtf8Size];

// A fixed text by where it lies in kFixedTextsUtf8, taken as a
// std::string_view where it is used. The view is made there from two numbers
// the compiler knows: a std::string_view constant would be kept in memory,
// read at each use and relocated by the loader.
struct FixedText {
  uint16_t offset;
  uint16_t length;

  constexpr operator std::string_view() const { return {kFixedTextsUtf8 + offset, length}; }
  constexpr const char* data() const { return kFixedTextsUtf8 + offset; }
  constexpr size_t size() const { return length; }
  friend constexpr bool operator==(FixedText text, std::string_view other) {
    return std::string_view(text) == other;
  }
};
static_assert(fixed_texts::kUtf8Size <= 0xFFFF, "a FixedText's offset must fit 16 bits");

#define TESSELK_FIXED_TEXT_VIEW(name, text)                                     \
  inline constexpr FixedText name{                                              \
      static_cast<uint16_t>(fixed_texts::Utf8Offset(fixed_texts::name##Index)), \
      static_cast<uint16_t>(std::string_view(text).size())};
TESSELK_FIXED_TEXTS(TESSELK_FIXED_TEXT_VIEW)
#undef TESSELK_FIXED_TEXT_VIEW
