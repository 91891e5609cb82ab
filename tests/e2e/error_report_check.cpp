/*
 * Waits for the message box that ends the program, checks its owner, title and text, then
 * dismisses it and expects exit status 1. The two checks of a full report share one template and
 * differ only in the callable that judges the message after the first line; the fallback check
 * compares the whole text instead. Dismissal comes before the wait for exit, since the program
 * stays alive while its box is up.
 */
#include "error_report_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "driver/dialogs.h"
#include "host/wide_text.h"

namespace e2e {
namespace {

// True for empty text as well, so the caller checks the length first. "0040A1F3" passes and
// "0040a1f3" does not.
bool IsUpperHex(const std::string& text) {
  return text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// The title that the system gives a message box without one: user32's
// string 2, "Error" in English and "Ошибка" in Russian.
std::string DefaultErrorTitle() {
  wchar_t title[64] = {};
  const int n = LoadStringW(GetModuleHandleW(L"user32.dll"), 2, title, 64);
  // LoadStringW returns the length without the terminator, or 0 when it finds no string, which
  // gives an empty title.
  return Utf8FromWide(std::wstring_view(title, n > 0 ? static_cast<size_t>(n) : 0));
}

}  // namespace

namespace {

template <typename MessageCheck>
void ExpectReport(AppSession& session, const std::string& exePath, MessageCheck check) {
  const auto box = WaitForMessageBox(session.ProcessId());
  ASSERT_TRUE(box.has_value()) << "no error report";
  EXPECT_EQ(box->owner, nullptr);
  EXPECT_EQ(box->title, DefaultErrorTitle());
  const std::string lead = "Exception Exception in module " + exePath + " at ";
  const size_t lineEnd = box->text.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << box->text;
  const std::string first = box->text.substr(0, lineEnd);
  EXPECT_EQ(first.substr(0, lead.size()), lead);
  // Clamped because substr throws when it starts past the end; a line shorter than the lead gives
  // "" and fails the size check. After a matching lead, "0040A1F3." is nine characters: eight
  // digits and the full stop.
  const std::string position = first.substr(std::min(lead.size(), first.size()));
  EXPECT_TRUE(position.size() == 9 && IsUpperHex(position.substr(0, 8)) && position[8] == '.')
      << first;
  check(box->text.substr(lineEnd + 1));
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_EQ(session.WaitForExit(), std::optional<DWORD>(1));
}

}  // namespace

void ExpectErrorReport(AppSession& session, const std::string& exePath,
                       const std::string& message) {
  ExpectReport(session, exePath, [&](const std::string& shown) { EXPECT_EQ(shown, message); });
}

void ExpectErrorReportMatching(AppSession& session, const std::string& exePath,
                               const std::string& messagePattern) {
  ExpectReport(session, exePath, [&](const std::string& shown) {
    EXPECT_TRUE(std::regex_match(shown, std::regex(messagePattern))) << shown;
  });
}

void ExpectFallbackReport(AppSession& session, const std::string& text) {
  const auto box = WaitForMessageBox(session.ProcessId());
  ASSERT_TRUE(box.has_value()) << "no error report";
  EXPECT_EQ(box->owner, nullptr);
  EXPECT_EQ(box->title, DefaultErrorTitle());
  EXPECT_EQ(box->text, text);
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_EQ(session.WaitForExit(), std::optional<DWORD>(1));
}

}  // namespace e2e
