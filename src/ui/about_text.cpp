#include "ui/about_text.h"

#include "base/text.h"
#include "base/texts.h"
#include "host/host.h"

using namespace std::string_view_literals;

// TESSELK_SITE_ADDRESS, TESSELK_FORUM_ADDRESS and TESSELK_NOTICE_LINE are
// string literals given by the build; every part's length is known here.
Text AboutText() {
  return Joined({kAboutMaker, kLineBreak, kAboutVersion, kLineBreak, kLineBreak, kAboutSiteLead,
                 TESSELK_SITE_ADDRESS ""sv, kLineBreak, kAboutForumLead, TESSELK_FORUM_ADDRESS ""sv,
                 kLineBreak, kLineBreak, TESSELK_NOTICE_LINE ""sv});
}
