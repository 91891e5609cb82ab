// The main window as the user meets it: shape, controls, fonts, focus, the
// About box, the first notice and closing.
#include <gtest/gtest.h>

#include <string>

#include "about_settings.h"
#include "driver/probe_query.h"
#include "driver/window_query.h"
#include "driver/window_search.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

// The tests start a freshly placed program for each test and compare what the system reports of
// its main window and controls with fixed expectations. The fixture holds the folder, the running
// program and the window handle, and the control table is matched by index with the window's
// children in z-order. Tests that act on the window click, post messages or change its show state.
// Since the window lives in another process, they then poll for the result or wait for a message
// box before judging it.
constexpr DWORD kChild = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kButton = kChild | WS_VISIBLE | WS_TABSTOP | BS_PUSHLIKE | BS_NOTIFY;
// Only the label's own bits, so a row has to add kChild and WS_VISIBLE itself.
constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY;

// One expected row per child window. The position in the table matters as much as the values,
// because it is the z-order that the tests compare against.
struct ControlShape {
  const char* role;
  const char* className;  // null: the implementation's own class
  const char* text;       // null: not read (a grid has no text)
  Box box;
  // Compared whole. Its WS_VISIBLE bit also decides whether the control must be visible, and
  // WS_DLGFRAME whether a raised edge is tolerated.
  DWORD style;
  DWORD exStyle;
  // False means that the control must report no font at all, not merely a different one.
  bool ownFont;
};

// Top of the z-order first: a control created later lies beneath the
// earlier ones, and the frame panel, created last, beneath them all.
const ControlShape kControls[] = {
    {"StatusLabel",
     "Static",
     "         Статус: ожидание...",
     {248, 131, 153, 17},
     kChild | WS_VISIBLE | kLabel,
     0,
     true},
    {"DescriptionMemo",
     "Edit",
     nullptr,
     {9, 8, 394, 89},
     kChild | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
     WS_EX_CLIENTEDGE,
     true},
    {"ChooseButton", "Button", "Выбрать файл", {8, 101, 132, 25}, kButton, 0, true},
    {"RecordGrid",
     nullptr,
     nullptr,
     {272, 16, 101, 69},
     kChild | WS_TABSTOP | WS_VSCROLL,
     0,
     false},
    {"PatchButton", "Button", "Патчить!", {140, 101, 131, 25}, kButton, 0, true},
    {"AboutButton", "Button", "О программе...", {271, 101, 132, 25}, kButton, 0, true},
    {"BackupCheck",
     "Button",
     " Создать резервную копию файла",
     {8, 127, 197, 22},
     kChild | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_NOTIFY,
     0,
     true},
    {"FramePanel",
     "Static",
     "",
     {0, 0, 412, 153},
     kChild | WS_VISIBLE | WS_DLGFRAME | kLabel,
     WS_EX_CONTROLPARENT,
     false},
};

// Members are initialized in the order declared, and each needs the one before: the folder gives
// the program's path, the path starts the run, and the run yields the window. Destruction goes the
// other way, so the run is gone before its folder.
class MainWindowTest : public testing::Test {
 protected:
  TestFolder folder_;
  const std::string exe_ = PlacedPatchProgram(folder_.Path("fix.exe"), "");
  PatchRun run_{exe_, folder_.Folder()};
  HWND main_ = run_.Form().window;
};

TEST_F(MainWindowTest, HasItsCaptionPlaceAndFixedFrame) {
  // The caption is the program's file name without its extension, here from fix.exe.
  EXPECT_EQ(WindowText(main_), "fix");
  EXPECT_EQ(ClientBox(main_), (Box{0, 0, 412, 153}));
  // Only the corner is checked, as the outer size depends on the system's frame and caption
  // metrics.
  const Box outer = OuterBox(main_);
  EXPECT_EQ(outer.left, 238);
  EXPECT_EQ(outer.top, 143);
  EXPECT_EQ(Style(main_),
            DWORD{WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE});
  // Windows adds the raised edge to every window with a caption; the window
  // takes files dropped on it.
  EXPECT_EQ(ExStyle(main_) & ~DWORD{WS_EX_WINDOWEDGE},
            DWORD{WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES});

  // The sizing border is there but answers a hit test as nothing.
  RECT window{};
  // The hit test takes screen coordinates, which this call gives. The right edge is exclusive, so
  // right - 1 is the last column inside the border.
  GetWindowRect(main_, &window);
  const int middle = (window.top + window.bottom) / 2;
  // HTNOWHERE is zero, so a variable starting at zero would pass without any answer. HTRIGHT is
  // what an ordinary sizing border would answer here.
  DWORD_PTR hit = HTRIGHT;
  ASSERT_NE(SendMessageTimeoutW(main_, WM_NCHITTEST, 0, MAKELPARAM(window.right - 1, middle),
                                SMTO_ABORTIFHUNG, 5000, &hit) ||
                GetLastError() == ERROR_SUCCESS,
            0);
  EXPECT_EQ(hit, DWORD_PTR{HTNOWHERE});

  // The window menu's Size command is greyed before the menu is first opened.
  const auto sizeCommand = SizeCommandState(main_);
  ASSERT_TRUE(sizeCommand.has_value());
  EXPECT_NE(*sizeCommand & MF_GRAYED, 0u);
}

TEST_F(MainWindowTest, ShowsEveryControlAsBuilt) {
  const auto children = ChildrenInZOrder(main_);
  // Stops the test on a missing or extra child, since the loop indexes the table by the child's
  // position.
  ASSERT_EQ(children.size(), std::size(kControls));
  for (size_t i = 0; i < children.size(); ++i) {
    const ControlShape& want = kControls[i];
    HWND control = children[i];
    SCOPED_TRACE(want.role);
    if (want.className != nullptr) {
      EXPECT_EQ(ClassName(control), want.className);
    }
    if (want.text != nullptr) {
      EXPECT_EQ(WindowText(control), want.text);
    }
    EXPECT_EQ(BoxInParent(control), want.box);
    // On failure the exclusive or prints just the bits that differ.
    EXPECT_EQ(Style(control), want.style) << std::hex << (Style(control) ^ want.style);
    // Windows adds the raised edge to every window with a dialog frame.
    const DWORD added = (want.style & WS_DLGFRAME) ? WS_EX_WINDOWEDGE : 0;
    // For the frame panel, a reading of 0x10100 loses the raised edge's 0x100 and leaves 0x10000,
    // WS_EX_CONTROLPARENT. The printed difference is not masked, so it may still show 0x100.
    EXPECT_EQ(ExStyle(control) & ~added, want.exStyle)
        << std::hex << (ExStyle(control) ^ want.exStyle);
    // The grid is the one row without WS_VISIBLE; it lies within the description's box and must
    // start hidden.
    EXPECT_EQ(IsWindowVisible(control) != FALSE, (want.style & WS_VISIBLE) != 0);
    EXPECT_TRUE(IsWindowEnabled(control));
  }
  EXPECT_FALSE(IsChecked(run_.Form().backupCheck));
}

TEST_F(MainWindowTest, GivesSixControlsTheirOwnSmallFont) {
  const auto children = ChildrenInZOrder(main_);
  ASSERT_EQ(children.size(), std::size(kControls));
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(kControls[i].role);
    const auto font = FontOf(children[i]);
    if (!kControls[i].ownFont) {
      EXPECT_FALSE(font.has_value());
      continue;
    }
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->face, "MS Sans Serif");
    const LOGFONTW& log = font->log;
    // A positive height asks for the cell height; -11 would ask for a character height and give a
    // different size.
    EXPECT_EQ(log.lfHeight, 11);
    EXPECT_EQ(log.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(log.lfWidth, 0);
    EXPECT_EQ(log.lfWeight, FW_DONTCARE);
    // Or-ing the fields gives zero only when each of them is zero.
    EXPECT_EQ(log.lfItalic | log.lfUnderline | log.lfStrikeOut, 0);
    EXPECT_EQ(log.lfEscapement | log.lfOrientation, 0);
    EXPECT_EQ(log.lfOutPrecision, OUT_DEFAULT_PRECIS);
    EXPECT_EQ(log.lfClipPrecision, CLIP_DEFAULT_PRECIS);
    EXPECT_EQ(log.lfQuality, DEFAULT_QUALITY);
    EXPECT_EQ(log.lfPitchAndFamily, DEFAULT_PITCH | FF_DONTCARE);
  }
  EXPECT_FALSE(FontOf(main_).has_value());
}

TEST_F(MainWindowTest, StartsWithTheFocusInTheDescription) {
  EXPECT_TRUE(WaitUntil([&] { return FocusInThreadOf(main_) == run_.Form().descriptionMemo; }))
      << "focus is in " << ClassName(FocusInThreadOf(main_));
}

// Whichever control had the focus before, the window's activation puts it
// in the description: here when the window is restored from the task bar.
TEST_F(MainWindowTest, ActivationPutsTheFocusInTheDescription) {
  // Moves the focus away first; otherwise the last check would pass even if activation did
  // nothing.
  run_.Session().Click(run_.Form().backupCheck);
  ASSERT_TRUE(WaitUntil([&] { return FocusInThreadOf(main_) == run_.Form().backupCheck; }))
      << "focus is in " << ClassName(FocusInThreadOf(main_));
  ShowWindow(main_, SW_MINIMIZE);
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(main_) != FALSE; }));
  ShowWindow(main_, SW_RESTORE);
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(main_) == FALSE; }));
  // Reads the focus anew at each poll and for the failure message, where it may be null.
  const auto focus = [&] { return FocusInThreadOf(main_); };
  EXPECT_TRUE(WaitUntil([&] { return focus() == run_.Form().descriptionMemo; }))
      << "focus is in " << (focus() != nullptr ? WindowText(focus()) : "no window");
  EXPECT_EQ(run_.CloseAndWait(), 0);
}

TEST_F(MainWindowTest, AboutBoxCarriesTheBaseNameAndSevenLines) {
  run_.Session().Click(run_.Form().aboutButton);
  const auto box = WaitForMessageBox(run_.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->title, "fix");
  // A message box disables its owner while open, so this owner keeps the main window from being
  // used behind it.
  EXPECT_EQ(box->owner, main_);
  EXPECT_EQ(box->text, std::string("Патч создан программой\r\n"
                                   "Morvane tesselk версия 1.0.1\r\n"
                                   "\r\n"
                                   "Наш сайт: ") +
                           kBuiltSiteAddress + "\r\nФорум: " + kBuiltForumAddress + "\r\n\r\n" +
                           kBuiltNoticeLine);
  // The box has to go before the program is asked to close, as its owner is disabled until then.
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_EQ(run_.CloseAndWait(), 0);
}

TEST_F(MainWindowTest, PatchBeforeAnyChoiceAsksForTheFile) {
  run_.Session().Click(run_.Form().patchButton);
  const auto box = WaitForMessageBox(run_.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, "Выберите оригинальный файл!");
  EXPECT_EQ(box->title, "fix");
  EXPECT_EQ(box->owner, main_);
  ASSERT_TRUE(DismissMessageBox(*box));
  // The refused click must leave no trace: the status keeps its starting text and the button stays
  // usable.
  EXPECT_EQ(run_.Form().Status(), "         Статус: ожидание...");
  EXPECT_TRUE(IsWindowEnabled(run_.Form().patchButton));
  EXPECT_EQ(run_.CloseAndWait(), 0);
}

TEST_F(MainWindowTest, ClosingEndsWithStatusZero) {
  EXPECT_EQ(run_.CloseAndWait(), 0);
}

TEST_F(MainWindowTest, DescriptionTakesNoTyping) {
  HWND memo = run_.Form().descriptionMemo;
  const std::string before = WindowText(memo);
  PostMessageW(memo, WM_CHAR, L'x', 1);
  PostMessageW(memo, WM_CHAR, VK_BACK, 1);
  // Posting returns before the program has handled the characters, so reading the text at once
  // could miss a change.
  AwaitPostedMessages(memo);
  EXPECT_EQ(WindowText(memo), before);
  EXPECT_EQ(run_.CloseAndWait(), 0);
}

TEST_F(MainWindowTest, MinimizingAndRestoringKeepTheShape) {
  ShowWindow(main_, SW_MINIMIZE);
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(main_) != FALSE; }));
  ShowWindow(main_, SW_RESTORE);
  // A minimized window reports the place and size of its icon, so the boxes are read only once it
  // is restored.
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(main_) == FALSE; }));
  EXPECT_EQ(ClientBox(main_), (Box{0, 0, 412, 153}));
  EXPECT_EQ(OuterBox(main_).left, 238);
  EXPECT_EQ(OuterBox(main_).top, 143);
  EXPECT_EQ(run_.CloseAndWait(), 0);
}

}  // namespace
}  // namespace e2e
