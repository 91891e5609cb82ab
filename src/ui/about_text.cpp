#include "ui/about_text.h"

#include "ui/texts.h"

// TESSELK_SITE_ADDRESS, TESSELK_FORUM_ADDRESS and TESSELK_NOTICE_LINE are
// string literals given by the build.
std::string AboutText() {
  std::string text;
  text.append(kAboutMaker).append("\r\n");
  text.append(kAboutVersion).append("\r\n");
  text.append("\r\n");
  text.append(kAboutSiteLead).append(TESSELK_SITE_ADDRESS).append("\r\n");
  text.append(kAboutForumLead).append(TESSELK_FORUM_ADDRESS).append("\r\n");
  text.append("\r\n");
  text.append(TESSELK_NOTICE_LINE);
  return text;
}
