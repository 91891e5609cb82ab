// The patch as both operations take it: the working copy read whole, the
// payload found in it, a pair's records listed.
#pragma once

#include <cstddef>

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

// Opens the working copy and reads it whole.
void ReadWorkingCopy(PayloadImage& image);

// Applying shows the scan's count before the notice of an invalid payload.
enum class InvalidNotices { PayloadOnly, ScanCountFirst };
// Finds the payload in the image. An invalid one is shown and the choice
// undone; then the result is false.
bool FindPayload(PatchWindow& window, Session& session, PayloadImage& image,
                 InvalidNotices notices);

// Lists the records of the pair's patch: the payload's own for the first.
void ListPair(const PayloadImage& image, const CheckBlock& block, size_t pair, RecordTable& table);
// Where the pair's records go in a file at this shift, and where its result is cut.
Placement PlacementOf(const PairCheck& pair, int32_t shift);
