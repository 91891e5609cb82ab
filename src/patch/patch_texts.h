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

// The Action cell of a record that is to be written.
inline constexpr std::string_view kExecuteAction = "Execute";
