// The one window of the program and its controls. It implements what the
// patch operations need of the window.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "patch/patch_window.h"
#include "ui/controls.h"
#include "ui/open_file_dialog.h"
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

  void SetCaption(std::string_view caption);
  std::string Caption() const;

  // PatchWindow
  void SetStatus(std::string_view text) override;
  void SetPatchButtonEnabled(bool enabled) override;
  void ShowNotice(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  bool AskForOriginalFile(std::string_view filter, std::string_view title,
                          std::string_view suggestion) override;
  std::string ChosenPath() override;
  bool IsBackupChecked() override;
  RecordTable& Records() override;
  void ShowReadProgress(uint64_t done, uint64_t total) override;
  bool RunsElevated() override;
  bool RestartElevated(const std::string& path) override;

 private:
  friend std::unique_ptr<MainForm> BuildMainForm();

  void CreateFormWindow();
  void CreateControls();
  void FixSize();

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand(HWND hwnd, int id, HWND control, UINT notification);
  HBRUSH OnControlColour(HWND hwnd, HDC dc, HWND control, int type);
  void OnGetMinMaxInfo(HWND hwnd, MINMAXINFO* limits);
  UINT OnNcHitTest(HWND hwnd, int x, int y);
  void OnInitMenu(HWND hwnd, HMENU menu);
  void OnInitMenuPopup(HWND hwnd, HMENU menu, UINT item, BOOL isWindowMenu);
  void OnGreySizeCommand(HMENU menu);
  void OnActivate(HWND hwnd, UINT state, HWND other, BOOL minimized);
  void OnSetFocus(HWND hwnd, HWND previous);
  void OnClose(HWND hwnd);
  void OnDestroy(HWND hwnd);

  bool sizeFixed_ = false;
  SIZE fixedSize_{};
};

// Builds the window with its controls, hidden, records it as the main
// window and runs SetUpMainForm.
std::unique_ptr<MainForm> BuildMainForm();

// "О программе...": the About text in a notice.
void ShowAbout(MainForm& form);
