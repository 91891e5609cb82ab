// Every fixed text the program shows, exactly as shown, in UTF-8.
#pragma once

#include <string_view>

inline constexpr std::string_view kInitialCaption = "Morvane tesselk";
inline constexpr std::string_view kStatusLabelText = "Label1";
inline constexpr std::string_view kChooseButtonText = "Выбрать файл";
inline constexpr std::string_view kPatchButtonText = "Патчить!";
inline constexpr std::string_view kAboutButtonText = "О программе...";
inline constexpr std::string_view kBackupCheckText = " Создать резервную копию файла";

// Closes a description shown only in part; when it came from a description
// file, the lead and the file's name follow.
inline constexpr std::string_view kDescriptionCutMark = "\r\n\r\n[…]";
inline constexpr std::string_view kDescriptionCutFileLead = " Полный текст — в файле ";

// The summary shown when there is no description file, piece by piece.
inline constexpr std::string_view kSummaryMaker =
    " Патч создан программой Morvane tesselk!\r\n\r\n";
inline constexpr std::string_view kSummaryParameters = " Параметры:\r\n";
inline constexpr std::string_view kSummaryDate = " Дата создания патча: 1/4/2015 4:39:29     \r\n";
inline constexpr std::string_view kSummarySizeLead = " Размер патча: ";
inline constexpr std::string_view kSummarySizeTail = " байт\r\n";
inline constexpr std::string_view kSummaryNameLead = " Имя патча: ";
inline constexpr std::string_view kSummaryNameTail = ".exe";

// Lines of the About text; the site, forum and notice line come from the build.
inline constexpr std::string_view kAboutMaker = "Патч создан программой";
inline constexpr std::string_view kAboutVersion = "Morvane tesselk версия 1.0.1";
inline constexpr std::string_view kAboutSiteLead = "Наш сайт: ";
inline constexpr std::string_view kAboutForumLead = "Форум: ";

// What the patch operations say.
inline constexpr std::string_view kOpenDialogFilter = "Any file (*.*)|*.*";
inline constexpr std::string_view kOpenDialogTitle = " Пожалуйста, откройте оригинальный файл...";

inline constexpr std::string_view kChooseOriginalNotice = "Выберите оригинальный файл!";
inline constexpr std::string_view kInvalidPayloadNotice = "Неправильный IPS файл!";
inline constexpr std::string_view kFileChosenStatus = "Статус: файл выбран!";
// More than one file given on the command line or dropped on the window.
inline constexpr std::string_view kOneFileNotice = "Выберите один файл.";
// A long read of the chosen file, followed by the share read: "Статус: проверка... 37%".
inline constexpr std::string_view kReadingStatusLead = "Статус: проверка... ";
inline constexpr std::string_view kPercentTail = "%";

// Joined around a file name: "Резервная копия файла fix.exe_backup не создана!".
inline constexpr std::string_view kCopyFailedBefore = "Резервная копия файла ";
inline constexpr std::string_view kCopyFailedAfter = " не создана!";
inline constexpr std::string_view kBackupSuffix = "_backup";

// Followed by the backup's file name.
inline constexpr std::string_view kBackupMadeNotice = "Создана резервная копия файла: ";
inline constexpr std::string_view kDoneNotice = "Операция завершена!";
// Joined around the working copy's full path.
inline constexpr std::string_view kRemoveFailedBefore = "Не удалось удалить рабочую копию ";
inline constexpr std::string_view kRemoveFailedAfter = "!";
inline constexpr std::string_view kDoneStatus = "      Статус: выполнено!";
inline constexpr std::string_view kWaitingStatus = "         Статус: ожидание...";

// A payload with fingerprints refuses a file that is not the one it was made for.
inline constexpr std::string_view kAlreadyPatchedNotice = "Этот файл уже пропатчен!";
// Then on lines of their own: the expected file and the chosen one, as
// "Ожидается: 300 байт, CRC32 0000ABCD".
inline constexpr std::string_view kWrongFileNotice = "Выбранный файл не подходит для этого патча!";
inline constexpr std::string_view kExpectedLead = "Ожидается: ";
inline constexpr std::string_view kChosenLead = "Выбран: ";
inline constexpr std::string_view kSizeTail = " байт, CRC32 ";
inline constexpr std::string_view kLineBreak = "\r\n";
// Followed, when a backup was made, by a line with the backup notice.
inline constexpr std::string_view kNotAsExpectedNotice =
    "Файл после патча не совпадает с ожидаемым!";

// The Action cell of a record that is to be written.
inline constexpr std::string_view kExecuteAction = "Execute";

// Joined around the chosen file's name: a journal beside it was played back.
inline constexpr std::string_view kRecoveredBefore = "Прошлая установка патча в файл ";
inline constexpr std::string_view kRecoveredAfter =
    " была прервана.\r\nФайл возвращён в прежнее состояние.";
// Joined the same way: the journal did not fit the file that stands there now.
inline constexpr std::string_view kChangedSinceAfter =
    " была прервана, но с тех пор файл изменился.\r\nФайл оставлен как есть.";
// "Рядом с game.dat уже есть файл game.dat_journal, созданный не патчем.\r\n…"
inline constexpr std::string_view kForeignJournalBefore = "Рядом с ";
inline constexpr std::string_view kForeignJournalMiddle = " уже есть файл ";
inline constexpr std::string_view kForeignJournalAfter =
    ", созданный не патчем.\r\nПереименуйте его и выберите файл снова.";
// "Не удалось создать файл game.dat_journal рядом с game.dat.\r\nФайл не изменён."
inline constexpr std::string_view kJournalFailedBefore = "Не удалось создать файл ";
inline constexpr std::string_view kJournalFailedMiddle = " рядом с ";
inline constexpr std::string_view kJournalFailedAfter = ".\r\nФайл не изменён.";
inline constexpr std::string_view kPayloadChangedNotice =
    "Файл патча изменился после выбора файла.\r\nВыберите файл снова.";
inline constexpr std::string_view kDamagedPatchNotice =
    "Патч повреждён: его записи не дают ожидаемого файла.\r\nФайл не изменён.";
// A check block of ours that is missing, cut short, fails its checksum or
// breaks its rules: the patch executable patches nothing.
inline constexpr std::string_view kDamagedBlockNotice =
    "Патч повреждён: его данные испорчены.\r\nФайл не изменён.";

// What a patch executable with a check block of ours says to get the player
// past an obstacle; each is joined around the chosen file's name.
inline constexpr std::string_view kFileLead = "Файл ";
inline constexpr std::string_view kReadOnlyAskTail =
    " доступен только для чтения.\r\nСнять этот атрибут и продолжить?";
inline constexpr std::string_view kNoRightsLead = "Нет прав на запись в файл ";
inline constexpr std::string_view kNoRightsAskTail = ".\r\nЗапустить патч от имени администратора?";
inline constexpr std::string_view kNoRightsTail = ".";
inline constexpr std::string_view kHeldTail =
    " открыт другой программой.\r\nЗакройте её (например, игру) и выберите файл снова.";
// The file chosen is no longer the one identified when it was chosen.
inline constexpr std::string_view kChangedSinceChoiceTail =
    " изменился после выбора.\r\nВыберите файл снова.";
// The way back from an already patched file.
inline constexpr std::string_view kRestoreAsk = "Этот файл уже пропатчен!\r\nВернуть оригинал?";
inline constexpr std::string_view kRestoredNotice = "Оригинал восстановлен.";
// Closes the mismatch notice of a block that names its originals.
inline constexpr std::string_view kWrongVersionLine =
    "Нужен файл той версии игры, для которой сделан патч.";
// A copier's header in front of the original, or missing from it; joined
// around the chosen file's name.
inline constexpr std::string_view kHeaderLead = "В файле ";
inline constexpr std::string_view kHeaderPresentTail =
    " есть заголовок (512 байт): патч будет применён с его учётом.";
inline constexpr std::string_view kHeaderMissingTail =
    " нет заголовка (512 байт): патч будет применён с его учётом.";
