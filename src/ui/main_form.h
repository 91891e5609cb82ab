// The one window of the program and its controls. It implements what the
// patch operations need of the window.
#pragma once

#include <memory>
#include <string_view>

#include "base/text.h"
#include "host/win32.h"
// HDROP; after <windows.h>.
#include <shellapi.h>

#include "patch/patch_window.h"
#include "patch/session.h"
#include "ui/controls.h"
#include "ui/open_file_dialog.h"
#include "ui/read_progress.h"
#include "ui/string_grid.h"
#include "ui/window.h"

// Control identifiers, in the order of creation.
enum ControlId : int {
  kStatusLabelId = 1,
  kDescriptionMemoId,
  kChooseButtonId,
  kRecordGridId,
  kPatchButtonId,
  kAboutButtonId,
  kBackupCheckId,
  kFramePanelId,
};

class MainForm final : public Window, public PatchWindow {
 public:
  MainForm() = default;
  ~MainForm() override;

  StringGrid RecordGrid;
  Control FramePanel;
  OpenFileDialog OpenDialog;
  Control ChooseButton;
  Control PatchButton;
  Control AboutButton;
  CheckBox BackupCheck;
  Control StatusLabel;
  Memo DescriptionMemo;
  // What the program knows from start to end, handed to the operations.
  Session State;

  void SetCaption(std::string_view caption);
  Text Caption() const;

  // The files named on the command line: one is chosen as if picked in the
  // dialog, more are refused with a notice. Done once the event loop runs,
  // so that the window is on screen and owns the notices.
  // The path is the first file's, in full; it must stay while the program runs.
  void ChooseOnStart(UINT count, const wchar_t* path);
  // Ticks BackupCheck.
  void AskForBackup();

  // PatchWindow
  void SetStatus(std::string_view text) override;
  void SetPatchButtonEnabled(bool enabled) override;
  void ShowNotice(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  bool AskForOriginalFile(std::string_view filter, std::string_view title,
                          std::string_view suggestion) override;
  Text ChosenPath() override;
  bool IsBackupChecked() override;
  RecordTable& Records() override;
  void ShowReadProgress(uint64_t done, uint64_t total) override;
  bool RunsElevated() override;
  bool RestartElevated(const Text& path) override;

 private:
  friend std::unique_ptr<MainForm> BuildMainForm();

  void CreateFormWindow();
  void CreateControls();
  void GiveOwnFonts();
  void FixSize();
  void RecordFixedSize();
  // The client area, every control and every font at the 96-DPI layout
  // scaled to this DPI, the window's top-left corner at left, top.
  void Rescale(int dpi, int left, int top);

  // An operation runs from its start to its end; meanwhile no other starts.
  void BeginOperation();
  void EndOperation();
  // A file named outside the dialog (the command line, a drop).
  void ChooseGiven(UINT count, const wchar_t* path);

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand(HWND hwnd, int id, HWND control, UINT notification);
  HBRUSH OnControlColour(HWND hwnd, HDC dc, HWND control, int type);
  // These follow what Windows does by itself with the message.
  void OnGetMinMaxInfo(MINMAXINFO* limits);
  UINT OnNcHitTest(UINT hit);
  void OnInitMenu(HWND hwnd);
  void OnInitMenuPopup(HWND hwnd, HMENU menu, BOOL isWindowMenu);
  void OnActivate(UINT state, BOOL minimized);
  void OnGreySizeCommand(HMENU menu);
  void OnSetFocus(HWND hwnd, HWND previous);
  void OnClose(HWND hwnd);
  void OnDestroy(HWND hwnd);
  void OnDropFiles(HWND hwnd, HDROP drop);
  void OnDpiChanged(int dpi, const RECT& suggested);
  void OnNextDialogControl(WPARAM which, LPARAM isWindow);
  LRESULT OnDefaultId();

  bool sizeFixed_ = false;
  SIZE fixedSize_{};
  int dpi_ = 96;

  bool busy_ = false;        // an operation runs
  bool closeAsked_ = false;  // a close request waits for the operation's end
  ReadProgress read_;
};

// Builds the window with its controls, hidden, records it as the main
// window and runs SetUpMainForm.
std::unique_ptr<MainForm> BuildMainForm();

// "О программе...": the About text in a notice.
void ShowAbout(MainForm& form);
