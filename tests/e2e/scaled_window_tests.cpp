// The window at other scales than 96 DPI: every place, size and font of the
// 96-DPI layout scaled by DPI / 96, as the display is set when the program
// starts, and anew when Windows tells it that its screen's scale changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver/probe_query.h"
#include "driver/window_query.h"
#include "driver/window_search.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

struct Place {
  const char* role;
  Box box;  // at 96 DPI, in the parent's client area
  bool ownFont;
};

// Top of the z-order first.
const Place kPlaces[] = {
    {"StatusLabel", {248, 131, 153, 17}, true}, {"DescriptionMemo", {9, 8, 394, 89}, true},
    {"ChooseButton", {8, 101, 132, 25}, true},  {"RecordGrid", {272, 16, 101, 69}, false},
    {"PatchButton", {140, 101, 131, 25}, true}, {"AboutButton", {271, 101, 132, 25}, true},
    {"BackupCheck", {8, 127, 197, 22}, true},   {"FramePanel", {0, 0, 412, 153}, false},
};
constexpr Box kClient{0, 0, 412, 153};
// At other scales than 96 DPI the check box reaches to 8 pixels before the
// status label, so that its label is not cut.
constexpr int kScaledBackupCheckWidth = 232;
constexpr int kLeft = 238, kTop = 143, kFontHeight = 11;

int Scaled(int length, int dpi) {
  return (length * dpi + 48) / 96;
}

// Within a pixel of the 96-DPI figure scaled: the rounding is the program's.
void ExpectScaled(int got, int at96, int dpi, const char* what) {
  EXPECT_LE(std::abs(got - Scaled(at96, dpi)), 1)
      << what << " is " << got << ", " << at96 << " at 96 DPI scaled to " << dpi << " DPI";
}

void ExpectScaled(const Box& got, const Box& at96, int dpi) {
  ExpectScaled(got.left, at96.left, dpi, "left");
  ExpectScaled(got.top, at96.top, dpi, "top");
  ExpectScaled(got.width, at96.width, dpi, "width");
  ExpectScaled(got.height, at96.height, dpi, "height");
}

// The client area, every control and every font of the window at this DPI.
void ExpectLayoutAt(HWND window, int dpi) {
  SCOPED_TRACE(std::to_string(dpi) + " DPI");
  ExpectScaled(ClientBox(window), kClient, dpi);
  const auto children = ChildrenInZOrder(window);
  ASSERT_EQ(children.size(), std::size(kPlaces));
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(kPlaces[i].role);
    Box at96 = kPlaces[i].box;
    if (std::string(kPlaces[i].role) == "BackupCheck") at96.width = kScaledBackupCheckWidth;
    ExpectScaled(BoxInParent(children[i]), at96, dpi);
    const auto font = FontOf(children[i]);
    ASSERT_EQ(font.has_value(), kPlaces[i].ownFont);
    if (font) {
      EXPECT_EQ(font->face, "MS Sans Serif");
      ExpectScaled(font->log.lfHeight, kFontHeight, dpi, "font height");
    }
  }
}

// The check box's label, drawn in the box's own font, fits beside the box's
// square with room to spare.
void ExpectLabelFits(HWND check, int dpi) {
  const auto font = FontOf(check);
  ASSERT_TRUE(font.has_value());
  HDC screen = GetDC(nullptr);
  HFONT made = CreateFontIndirectW(&font->log);
  HGDIOBJ old = SelectObject(screen, made);
  wchar_t label[64];
  const int length = GetWindowTextW(check, label, static_cast<int>(std::size(label)));
  SIZE extent{};
  GetTextExtentPoint32W(screen, label, length, &extent);
  SelectObject(screen, old);
  DeleteObject(made);
  ReleaseDC(nullptr, screen);
  EXPECT_LE(extent.cx + Scaled(20, dpi), BoxInParent(check).width)
      << "the label is " << extent.cx << " pixels wide at " << dpi << " DPI";
}

class ScaledWindowTest : public testing::TestWithParam<int> {
 protected:
  TestFolder folder_;
  const std::string exe_ = PlacedPatchProgram(folder_.Path("fix.exe"), "");
  ScreenPixels pixels_;
};

TEST_P(ScaledWindowTest, StartsWithEveryFigureScaled) {
  const int dpi = GetParam();
  const DisplayScale scale(dpi);
  PatchRun run(exe_, folder_.Folder());
  const Box outer = OuterBox(run.Form().window);
  ExpectScaled(outer.left, kLeft, dpi, "the window's left");
  ExpectScaled(outer.top, kTop, dpi, "the window's top");
  ExpectLayoutAt(run.Form().window, dpi);
  ExpectLabelFits(ChildrenInZOrder(run.Form().window)[6], dpi);
  EXPECT_EQ(run.CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScaledWindowTest, testing::Values(120, 144, 192));

// Dragged to a screen of 144 DPI and back: the window stays where it is, and
// at 96 DPI again every figure is the one it started with.
TEST_F(ScaledWindowTest, RescalesWhenItsScreenChanges) {
  PatchRun run(exe_, folder_.Folder());
  HWND window = run.Form().window;
  ChangeDpi(window, 144);
  ExpectLayoutAt(window, 144);
  EXPECT_EQ(OuterBox(window).left, kLeft);
  EXPECT_EQ(OuterBox(window).top, kTop);
  ChangeDpi(window, 96);
  EXPECT_EQ(ClientBox(window), kClient);
  const auto children = ChildrenInZOrder(window);
  ASSERT_EQ(children.size(), std::size(kPlaces));
  for (size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(BoxInParent(children[i]), kPlaces[i].box) << kPlaces[i].role;
    if (kPlaces[i].ownFont) {
      EXPECT_EQ(FontOf(children[i])->log.lfHeight, kFontHeight);
    }
  }
  EXPECT_EQ(run.CloseAndWait(), 0);
}

}  // namespace
}  // namespace e2e
