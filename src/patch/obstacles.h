// What stands between the player and writing the chosen file: the
// read-only attribute, missing rights, another program holding it, a
// journal beside it (an apply that never finished, or a file of the
// player's under the journal's name). Each is told in plain words, with a
// way past where there is one.
#pragma once

#include "base/text.h"
#include "host/byte_file.h"
#include "patch/patch_window.h"
#include "patch/session.h"

// What happens when the file is opened as the apply will open it.
enum class Access { Granted, Refused, Restarting };

// Opens the file so, getting the player past what stands in the way: the
// read-only attribute (cleared when the player says so), no right to
// write (the patch started again as administrator when the player says
// so), another program holding it. Refused: the notice is shown and
// nothing is chosen. Restarting: nothing is chosen and the program ends.
Access OpenPastObstacles(PatchWindow& window, Session& session, ByteFile& file, const Text& path,
                         ByteFile::OpenMode mode);
// Checks that the file can be written, as the apply will open it.
Access CheckWritable(PatchWindow& window, Session& session, const Text& path,
                     ByteFile::OpenMode mode);

// A journal left beside the file by an apply that never finished is played
// back before anything else looks at the file. False when the player could
// not be got past an obstacle to writing it, or a file of the player's lies
// under the journal's name (told). helpful: a block of ours is there, which
// gets the player past obstacles before the playback.
bool RecoverIfInterrupted(PatchWindow& window, Session& session, const Text& path, bool helpful);

// The journal could not be made beside the file.
Text JournalFailedNotice(const Text& originalPath);
