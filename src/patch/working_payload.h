// The patch as both operations take it: the executable (or its working copy)
// read whole, the payload found in it, a pair's records listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/text.h"
#include "patch/check_block.h"
#include "patch/patch_window.h"
#include "patch/payload_image.h"
#include "patch/record_table.h"
#include "patch/session.h"
#include "patch/write_plan.h"

// "Резервная копия файла game.dat_backup не создана!": a copy (the working
// copy, a backup) that could not be made.
Text NotMadeNotice(const Text& fileName);

// How the patch was read: not at all (told), from the running executable
// directly (what was read serves the apply too), or through a working copy,
// which the apply makes and reads again.
enum class PatchRead : uint8_t { Failed, Directly, ThroughCopy };

// Clears the record table and reads the patch as an operation takes it into
// patch: for the choice (listed null), the running executable opened for
// reading and shared and read whole, when it can be, with no working copy;
// otherwise the working copy made afresh (named in the start directory, made
// current again) and read whole, its digest taken, and for the apply, which
// gives the digest the choice listed, checked to be the same patch. Its
// payload found and its block judged. Failed when any of these fails, told,
// and the choice undone where a refusal says so. The copy is removed when
// the operation ends (WorkingCopyScope).
PatchRead ReadPatch(PatchWindow& window, Session& session, ListedPatch& patch,
                    const PayloadDigest* listed);

// Lists the records of the pair's patch: the payload's own for the first
// (the only one when there is no block).
void ListPair(const PayloadImage& image, const CheckBlock* block, size_t pair, RecordTable& table);
// Where the pair's records go in a file at this shift, and where its result is cut.
Placement PlacementOf(const PairCheck& pair, int32_t shift);
