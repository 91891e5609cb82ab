// The check of the error report that ends the program after a raised error.
#pragma once

#include <string>

#include "driver/app_session.h"

namespace e2e {

// Expects the report box: no owner, the system's default title ("Error"), first line
// "Exception Exception in module " + exePath + " at " + eight upper-case hex
// digits + ".", second line the message. Dismisses it and expects the
// program to end with status 1.
void ExpectErrorReport(AppSession& session, const std::string& exePath, const std::string& message);
// The same for a message that matches the pattern (ECMAScript, whole text).
void ExpectErrorReportMatching(AppSession& session, const std::string& exePath,
                               const std::string& messagePattern);
// The box shown when memory is too short even for the report's text: the same
// box with the text alone.
void ExpectFallbackReport(AppSession& session, const std::string& text);

}  // namespace e2e
