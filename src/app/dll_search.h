// Keeps DLLs from being loaded from the program's own folder (a downloads
// folder, say) or the current directory.
#pragma once

// Called first thing. Uses what the system has: SetDefaultDllDirectories
// (Windows 8, or 7 and Vista with KB2533623), else SetDllDirectoryW(""),
// which at least takes the current directory out of the search.
void LimitDllSearch();

// Loads the common controls that the manifest asks for; Windows XP creates
// no window with visual styles without them.
void LoadCommonControls();
