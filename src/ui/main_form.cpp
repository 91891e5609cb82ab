#include "ui/main_form.h"

#include "host/win32.h"
// The message crackers; after <windows.h>.
#include <windowsx.h>

#include <cwchar>

#include "base/texts.h"
#include "host/host.h"
#include "host/wide_text.h"
#include "patch/operations.h"
#include "ui/about_text.h"
#include "ui/elevation.h"
#include "ui/frame_state.h"
#include "ui/screen_scale.h"
#include "ui/set_up_main_form.h"

namespace {

constexpr int kLeft = 238;
constexpr int kTop = 143;
constexpr int kClientWidth = 412;
constexpr int kClientHeight = 153;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// It takes files dropped on it.
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES;

constexpr DWORD kButtonStyle = WS_VISIBLE | WS_TABSTOP | BS_PUSHLIKE | BS_NOTIFY;

// Where each control lies at 96 DPI, in the order of the identifiers.
constexpr ControlRect kPlaces[] = {
    {248, 131, 153, 17},                  // StatusLabel
    {9, 8, 394, 89},                      // DescriptionMemo
    {8, 101, 132, 25},                    // ChooseButton
    {272, 16, 101, 69},                   // RecordGrid
    {140, 101, 131, 25},                  // PatchButton
    {271, 101, 132, 25},                  // AboutButton
    {8, 127, 197, 22},                    // BackupCheck
    {0, 0, kClientWidth, kClientHeight},  // FramePanel
};

const ControlRect& PlaceOf(ControlId id) {
  return kPlaces[id - kStatusLabelId];
}

// The check box's label fills its width at 96 DPI, and a font scaled up is
// often wider than its scale; at other scales the box reaches to the status
// label's margin, so the label is never cut.
constexpr int kScaledBackupCheckWidth = 232;

ControlRect ScaledPlace(ControlId id, int dpi) {
  const ControlRect& place = PlaceOf(id);
  const int width = id == kBackupCheckId && dpi != kLayoutDpi ? kScaledBackupCheckWidth
                                                              : place.width;
  return {Scaled(place.left, dpi), Scaled(place.top, dpi), Scaled(width, dpi),
          Scaled(place.height, dpi)};
}

// Posted to itself when the window menu opens; wParam is the menu.
constexpr UINT kGreySizeCommand = WM_APP + 1;
// Posted to itself before the event loop starts: choose the files named on
// the command line.
constexpr UINT kChooseStartFiles = WM_APP + 2;

// Sent where Windows moves a window to a screen of another scale (8.1 and later).
constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED

// The first file dropped, as long as Windows paths go.
wchar_t droppedFile[32768];

bool IsSizingBorder(UINT hit) {
  return hit >= HTSIZEFIRST && hit <= HTSIZELAST;
}

void GreySizeCommand(HMENU menu) {
  EnableMenuItem(menu, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
}

struct PopupSearch {
  HMENU menu;
  HWND popup;
};

BOOL CALLBACK MatchPopup(HWND hwnd, LPARAM lParam) {
  auto& search = *reinterpret_cast<PopupSearch*>(lParam);
  wchar_t name[8];
  if (GetClassNameW(hwnd, name, 8) == 6 && wcscmp(name, L"#32768") == 0 &&
      reinterpret_cast<HMENU>(SendMessageW(hwnd, MN_GETHMENU, 0, 0)) == search.menu) {
    search.popup = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The open popup of this thread that shows the menu, if any.
HWND PopupShowing(HMENU menu) {
  PopupSearch search{menu, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), MatchPopup, reinterpret_cast<LPARAM>(&search));
  return search.popup;
}

}  // namespace

MainForm::~MainForm() {
  if (MainWindow == Handle()) MainWindow = nullptr;
  DestroyBound();
}

void MainForm::SetCaption(std::string_view caption) {
  SetWindowTextW(Handle(), WideFromUtf8(caption).c_str());
}

Text MainForm::Caption() const {
  return WindowText(Handle());
}

void MainForm::SetStatus(std::string_view text) {
  read_.End(StatusLabel);
  StatusLabel.SetText(text);
}

void MainForm::SetPatchButtonEnabled(bool enabled) {
  // A disabled button loses the keyboard focus; it goes to the description.
  if (!enabled && GetFocus() == PatchButton.Handle()) SetFocus(DescriptionMemo.Handle());
  PatchButton.SetEnabled(enabled);
}

void MainForm::ShowNotice(std::string_view text) {
  read_.End(StatusLabel);
  MessageBoxW(Handle(), WideFromUtf8(text).c_str(), WideFromUtf8(Caption()).c_str(),
              MB_OK | MB_SETFOREGROUND);
  // An error parked while the box ran its own loop ends the handler here.
  RaiseParkedError();
}

bool MainForm::AskYesNo(std::string_view text) {
  read_.End(StatusLabel);
  const int answer = MessageBoxW(Handle(), WideFromUtf8(text).c_str(),
                                 WideFromUtf8(Caption()).c_str(), MB_YESNO | MB_SETFOREGROUND);
  RaiseParkedError();
  return answer == IDYES;
}

bool MainForm::AskForOriginalFile(std::string_view filter, std::string_view title,
                                  std::string_view suggestion) {
  if (!suggestion.empty()) OpenDialog.SetFileName(suggestion);
  OpenDialog.SetFilter(filter);
  OpenDialog.SetTitle(title);
  const bool chosen = OpenDialog.Execute();
  RaiseParkedError();
  return chosen;
}

Text MainForm::ChosenPath() {
  return OpenDialog.FileName();
}

bool MainForm::IsBackupChecked() {
  return BackupCheck.IsChecked();
}

RecordTable& MainForm::Records() {
  return RecordGrid.Table();
}

void MainForm::ShowReadProgress(uint64_t done, uint64_t total) {
  read_.Step(StatusLabel, done, total);
}

void MainForm::BeginOperation() {
  busy_ = true;
}

// A close request made during a long read is carried out now.
void MainForm::EndOperation() {
  read_.End(StatusLabel);
  busy_ = false;
  if (closeAsked_) RequestTerminate();
}

void MainForm::AskForBackup() {
  SendMessageW(BackupCheck.Handle(), BM_SETCHECK, BST_CHECKED, 0);
}

void MainForm::ChooseOnStart(UINT count, const wchar_t* path) {
  PostMessageW(Handle(), kChooseStartFiles, count, reinterpret_cast<LPARAM>(path));
}

// The dialog takes only an existing file; a name that is none (a folder, a
// file gone since) is answered as a dialog cancelled.
void MainForm::ChooseGiven(UINT count, const wchar_t* path) {
  if (busy_ || HasParkedError()) return;
  BeginOperation();
  const Text name = Utf8FromWide(path);
  if (count != 1) {
    ShowNotice(kOneFileNotice);
  } else if (!IsExistingFile(name)) {
    ShowNotice(kChooseOriginalNotice);
  } else {
    ChooseNamedFile(*this, State, name);
  }
  EndOperation();
}

bool MainForm::RunsElevated() {
  return ProcessRunsElevated();
}

// The elevated copy takes over: this program ends once the operation returns.
bool MainForm::RestartElevated(const Text& path) {
  if (!StartElevatedCopy(path, IsBackupChecked(), State.StartDirectory)) return false;
  RequestTerminate();
  return true;
}

void MainForm::CreateFormWindow() {
  RECT outer{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const HICON icon = LoadIconW(instance, L"MAINICON");
  const ClassSettings windowClass{L"TesselkMainForm", icon,
                                  reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)};
  CreateBound(windowClass, kExStyle, kStyle, kInitialCaption,
              {kLeft, kTop, outer.right - outer.left, outer.bottom - outer.top}, nullptr, 0);
  MainWindow = Handle();
  if (icon != nullptr) SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

// In this order: among siblings a later control lies beneath the earlier
// ones, so FramePanel, created last, is the background of all.
void MainForm::CreateControls() {
  const HWND parent = Handle();
  StatusLabel.Create(parent, L"STATIC", kStatusLabelText,
                     WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0,
                     PlaceOf(kStatusLabelId), kStatusLabelId);

  DescriptionMemo.Create(
      parent, L"EDIT", {},
      WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
      WS_EX_CLIENTEDGE, PlaceOf(kDescriptionMemoId), kDescriptionMemoId);
  // No limit of its own on what the description may hold.
  SendMessageW(DescriptionMemo.Handle(), EM_LIMITTEXT, 0, 0);

  ChooseButton.Create(parent, L"BUTTON", kChooseButtonText, kButtonStyle, 0,
                      PlaceOf(kChooseButtonId), kChooseButtonId);

  const ControlRect& grid = PlaceOf(kRecordGridId);
  RecordGrid.Create(parent, grid.left, grid.top, grid.width, grid.height, kRecordGridId);
  RecordGrid.Table().SetRowCount(12);

  PatchButton.Create(parent, L"BUTTON", kPatchButtonText, kButtonStyle, 0, PlaceOf(kPatchButtonId),
                     kPatchButtonId);

  AboutButton.Create(parent, L"BUTTON", kAboutButtonText, kButtonStyle, 0, PlaceOf(kAboutButtonId),
                     kAboutButtonId);

  BackupCheck.Create(parent, L"BUTTON", kBackupCheckText,
                     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_NOTIFY, 0,
                     PlaceOf(kBackupCheckId), kBackupCheckId);

  FramePanel.Create(parent, L"STATIC", {},
                    WS_VISIBLE | WS_DLGFRAME | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY,
                    WS_EX_CONTROLPARENT, PlaceOf(kFramePanelId), kFramePanelId);
  GiveOwnFonts();
}

void MainForm::GiveOwnFonts() {
  for (Control* control :
       std::initializer_list<Control*>{&StatusLabel, &DescriptionMemo, &ChooseButton, &PatchButton,
                                       &AboutButton, &BackupCheck}) {
    control->UseOwnFont(dpi_);
  }
}

// The frame keeps the size Windows gives it at this scale; the client area
// gets the layout's.
void MainForm::Rescale(int dpi, int left, int top) {
  sizeFixed_ = false;
  dpi_ = dpi;
  RECT outer, client;
  GetWindowRect(Handle(), &outer);
  GetClientRect(Handle(), &client);
  SetWindowPos(Handle(), nullptr, left, top,
               outer.right - outer.left + Scaled(kClientWidth, dpi) - client.right,
               outer.bottom - outer.top + Scaled(kClientHeight, dpi) - client.bottom,
               SWP_NOZORDER | SWP_NOACTIVATE);
  for (int id = kStatusLabelId; id <= kFramePanelId; ++id) {
    PlaceChild(GetDlgItem(Handle(), id), ScaledPlace(static_cast<ControlId>(id), dpi_));
  }
  GiveOwnFonts();
  RecordFixedSize();
}

// Tracking limits equal to the size it has now; the window menu's Size
// command is greyed from the start, before the menu first opens.
void MainForm::FixSize() {
  RecordFixedSize();
  SendMessageW(Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSystemMenu(Handle(), FALSE)),
               MAKELPARAM(0, TRUE));
}

void MainForm::RecordFixedSize() {
  RECT outer;
  GetWindowRect(Handle(), &outer);
  fixedSize_ = {outer.right - outer.left, outer.bottom - outer.top};
  sizeFixed_ = true;
}

std::unique_ptr<MainForm> BuildMainForm() {
  std::unique_ptr<MainForm> form(new MainForm);
  form->CreateFormWindow();
  form->CreateControls();
  // Built at 96 DPI; at another scale placed and sized anew.
  if (const int dpi = WindowDpi(form->Handle()); dpi != kLayoutDpi) {
    form->Rescale(dpi, Scaled(kLeft, dpi), Scaled(kTop, dpi));
  }
  form->OpenDialog.SetOwner(form->Handle());
  form->FixSize();
  SetUpMainForm(*form);
  return form;
}

void ShowAbout(MainForm& form) {
  form.ShowNotice(AboutText());
}

LRESULT MainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = Handle();
  switch (message) {
    HANDLE_MSG(hwnd, WM_COMMAND, OnCommand);
    HANDLE_MSG(hwnd, WM_CTLCOLORSTATIC, OnControlColour);
    HANDLE_MSG(hwnd, WM_CTLCOLORBTN, OnControlColour);
    HANDLE_MSG(hwnd, WM_SETFOCUS, OnSetFocus);
    HANDLE_MSG(hwnd, WM_CLOSE, OnClose);
    HANDLE_MSG(hwnd, WM_DESTROY, OnDestroy);
    HANDLE_MSG(hwnd, WM_DROPFILES, OnDropFiles);
    case kGreySizeCommand:
      OnGreySizeCommand(reinterpret_cast<HMENU>(wParam));
      return 0;
    case kChooseStartFiles:
      ChooseGiven(static_cast<UINT>(wParam), reinterpret_cast<const wchar_t*>(lParam));
      return 0;
    case kDpiChanged:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_NEXTDLGCTL:
      OnNextDialogControl(wParam, lParam);
      return 0;
    case DM_GETDEFID:
      return OnDefaultId();
  }
  // The rest Windows handles; a few messages get more after that.
  const LRESULT standard = DefaultHandling(message, wParam, lParam);
  switch (message) {
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      return 0;
    case WM_NCHITTEST:
      return OnNcHitTest(static_cast<UINT>(standard));
    case WM_INITMENU:
      OnInitMenu(hwnd);
      return 0;
    case WM_INITMENUPOPUP:
      OnInitMenuPopup(hwnd, reinterpret_cast<HMENU>(wParam), HIWORD(lParam));
      return 0;
    case WM_ACTIVATE:
      OnActivate(LOWORD(wParam), HIWORD(wParam));
      return 0;
  }
  return standard;
}

// Each button goes one way; after an error no handler runs any more. Wine
// sends a click on a disabled button on to its parent: the button's own
// state decides.
void MainForm::OnCommand(HWND, int id, HWND control, UINT notification) {
  if (notification != BN_CLICKED || HasParkedError()) return;
  if (busy_) {
    // The check box has turned itself over already; an operation that reads
    // it later reads it as it was.
    if (id == kBackupCheckId) {
      SendMessageW(BackupCheck.Handle(), BM_SETCHECK,
                   IsBackupChecked() ? BST_UNCHECKED : BST_CHECKED, 0);
    }
    return;
  }
  if (control != nullptr && !IsWindowEnabled(control)) return;
  BeginOperation();
  switch (id) {
    case kChooseButtonId:
      ChooseAndList(*this, State);
      break;
    case kPatchButtonId:
      ApplyPatch(*this, State);
      break;
    case kAboutButtonId:
      ShowAbout(*this);
      break;
  }
  EndOperation();
}

// The read-only description box asks as a static control does, so it gets
// the button face too.
HBRUSH MainForm::OnControlColour(HWND, HDC dc, HWND, int) {
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return GetSysColorBrush(COLOR_BTNFACE);
}

void MainForm::OnGetMinMaxInfo(MINMAXINFO* limits) {
  if (!sizeFixed_) return;
  limits->ptMinTrackSize = {fixedSize_.cx, fixedSize_.cy};
  limits->ptMaxTrackSize = {fixedSize_.cx, fixedSize_.cy};
}

UINT MainForm::OnNcHitTest(UINT hit) {
  if (sizeFixed_ && IsSizingBorder(hit)) return HTNOWHERE;
  return hit;
}

void MainForm::OnInitMenu(HWND hwnd) {
  if (sizeFixed_) GreySizeCommand(GetSystemMenu(hwnd, FALSE));
}

void MainForm::OnInitMenuPopup(HWND hwnd, HMENU menu, BOOL isWindowMenu) {
  if (!sizeFixed_ || !isWindowMenu) return;
  GreySizeCommand(menu);
  // Wine sets the window menu's states only after this message, from the
  // window's style; the command greyed again from the queue stays greyed.
  PostMessageW(hwnd, kGreySizeCommand, reinterpret_cast<WPARAM>(menu), 0);
}

void MainForm::OnGreySizeCommand(HMENU menu) {
  if (!IsMenu(menu) || (GetMenuState(menu, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED)) return;
  GreySizeCommand(menu);
  if (const HWND popup = PopupShowing(menu)) InvalidateRect(popup, nullptr, TRUE);
}

// Activation puts the keyboard focus in the description, whichever control
// had it before; a click that activates the window on a button then moves it
// on to the button.
void MainForm::OnActivate(UINT state, BOOL minimized) {
  if (state != WA_INACTIVE && !minimized) SetFocus(DescriptionMemo.Handle());
}

void MainForm::OnSetFocus(HWND, HWND) {
  SetFocus(DescriptionMemo.Handle());
}

// Never refused: closing asks nothing and saves nothing. During a long read
// it waits for the operation to end, so that none stops half-way.
void MainForm::OnClose(HWND) {
  if (read_.IsRunning()) {
    closeAsked_ = true;
    return;
  }
  RequestTerminate();
}

void MainForm::OnDestroy(HWND) {
  RequestTerminate();
}

// Several files, or any while an operation runs, choose nothing.
void MainForm::OnDropFiles(HWND, HDROP drop) {
  if (busy_) {
    DragFinish(drop);
    return;
  }
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  // A name too long for the room is cut, and then names no file.
  DragQueryFileW(drop, 0, droppedFile, std::size(droppedFile));
  DragFinish(drop);
  ChooseGiven(count, droppedFile);
}

// Where Windows suggests, at the new scale; placed there first, the window
// has the new scale's frame.
void MainForm::OnDpiChanged(int dpi, const RECT& suggested) {
  sizeFixed_ = false;
  SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Rescale(dpi, suggested.left, suggested.top);
}

// The keyboard moves the focus as in a dialog: Tab and Shift+Tab through the
// tab stops in the order the controls were created (the description box
// asks for it itself, as it takes every key), the arrows to a tab stop only.
void MainForm::OnNextDialogControl(WPARAM which, LPARAM isWindow) {
  const HWND next = isWindow ? reinterpret_cast<HWND>(which)
                             : GetNextDlgTabItem(Handle(), GetFocus(), which != 0);
  if (next != nullptr && (GetWindowLongW(next, GWL_STYLE) & WS_TABSTOP)) SetFocus(next);
}

// Enter presses the button that has the focus.
LRESULT MainForm::OnDefaultId() {
  const HWND focus = GetFocus();
  int id = 0;
  if (focus == ChooseButton.Handle()) id = kChooseButtonId;
  if (focus == PatchButton.Handle()) id = kPatchButtonId;
  if (focus == AboutButton.Handle()) id = kAboutButtonId;
  return id != 0 ? MAKELRESULT(id, DC_HASDEFID) : 0;
}
