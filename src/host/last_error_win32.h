// The calling thread's last Windows error, read through one function of
// ours: a call of it takes fewer bytes than a call through the import table,
// which the loader must also relocate at each place it is made.
#pragma once

#include "host/win32.h"

DWORD LastError();

// Whether the last error says that something already has the name.
bool LastErrorIsNameTaken();
