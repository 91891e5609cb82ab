#include "patch/session.h"

#include "base/texts.h"

ListedPatch::ListedPatch() = default;
ListedPatch::~ListedPatch() = default;

void Session::ForgetChoice() {
  Chosen.reset();
}

void Unchoose(PatchWindow& window, Session& session) {
  session.ForgetChoice();
  window.SetPatchButtonEnabled(false);
  window.SetStatus(kWaitingStatus);
}

void Refuse(PatchWindow& window, Session& session, std::string_view notice) {
  window.ShowNotice(notice);
  Unchoose(window, session);
}
