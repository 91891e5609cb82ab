#include "ui/about_text.h"

#include "base/text.h"
#include "base/texts.h"
#include "host/host.h"

// TESSELK_SITE_ADDRESS, TESSELK_FORUM_ADDRESS and TESSELK_NOTICE_LINE are
// string literals given by the build.
std::string AboutText() {
  return Joined({kAboutMaker, "\r\n", kAboutVersion, "\r\n", "\r\n", kAboutSiteLead,
                 TESSELK_SITE_ADDRESS, "\r\n", kAboutForumLead, TESSELK_FORUM_ADDRESS, "\r\n",
                 "\r\n", TESSELK_NOTICE_LINE});
}
