// Every fixed text the window shows, exactly as shown, in UTF-8.
#pragma once

#include <string_view>

// kWaitingStatus, which the patch operations show as well.
#include "base/patch_texts.h"

inline constexpr std::string_view kInitialCaption = "Morvane tesselk";
inline constexpr std::string_view kStatusLabelText = "Label1";
inline constexpr std::string_view kChooseButtonText = "Выбрать файл";
inline constexpr std::string_view kPatchButtonText = "Патчить!";
inline constexpr std::string_view kAboutButtonText = "О программе...";
inline constexpr std::string_view kBackupCheckText = " Создать резервную копию файла";

// Closes a description shown only in part; the description file's name follows.
inline constexpr std::string_view kDescriptionCutLead = "\r\n\r\n[…] Полный текст — в файле ";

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
