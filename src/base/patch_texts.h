// What the patch operations say, exactly as the window shows it.
#pragma once

#include <string_view>

inline constexpr std::string_view kOpenDialogFilter = "Any file (*.*)|*.*";
inline constexpr std::string_view kOpenDialogTitle = " Пожалуйста, откройте оригинальный файл...";

inline constexpr std::string_view kChooseOriginalNotice = "Выберите оригинальный файл!";
inline constexpr std::string_view kInvalidPayloadNotice = "Неправильный IPS файл!";
inline constexpr std::string_view kFileChosenStatus = "Статус: файл выбран!";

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
