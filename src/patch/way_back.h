// The way back: a chosen file that is already the patch's result is made
// the original again, from a backup beside it that is the original or from
// the block's undo data, when the player says so.
#pragma once

#include "base/text.h"
#include "patch/check_block.h"
#include "patch/identify.h"
#include "patch/patch_window.h"
#include "patch/payload_image.h"
#include "patch/session.h"

// The file is the result the match found: with a way back the player is
// asked whether to have the original back. True when it is back (the match
// then names the release it is the original of) and the choice goes on;
// false when the choice ends here, told.
bool OfferWayBack(PatchWindow& window, Session& session, const PayloadImage& image,
                  const CheckBlock& block, Match& match, const Text& path);
