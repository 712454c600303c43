// Boxes, lines, joining, the explosion, painting and highlighting on the in-memory screen.
#include "common/text_screen.h"

#include <gtest/gtest.h>

#include "unit/screen_fixture.h"
#include "unit/terminal_replay.h"

namespace {

using test_support::ScreenTest;
namespace ts = text_screen;

class TextScreenTest : public ScreenTest {};

// An x of 0 centres the box: (80 - 64) / 2 + 1 puts the left side in column 9 and the right side
// in column 72. The numbers are code page 437 box characters with double sides and single top and
// bottom, such as 214 for ╓. Drawing leaves the cursor just past the bottom right corner.
TEST_F(TextScreenTest, DoubleSidedBoxCentredOnEightyColumns) {
  platform::MoveCursor(1, 5);
  ts::DrawDoubleSidedBox(0, 5, 64, 3);
  EXPECT_EQ(Character(9, 5), 214);
  EXPECT_EQ(Character(10, 5), 196);
  EXPECT_EQ(Character(72, 5), 183);
  EXPECT_EQ(Character(9, 6), 186);
  EXPECT_EQ(Character(72, 6), 186);
  EXPECT_EQ(Character(9, 7), 211);
  EXPECT_EQ(Character(71, 7), 196);
  EXPECT_EQ(Character(72, 7), 189);
  EXPECT_EQ(Character(8, 6), ' ');
  EXPECT_EQ(Character(73, 6), ' ');
  EXPECT_EQ(platform::CursorColumn(), 73);
  EXPECT_EQ(platform::CursorRow(), 7);
  EXPECT_EQ(ts::LastBox.left, 9);
  EXPECT_EQ(ts::LastBox.bottom, 7);
}

TEST_F(TextScreenTest, BoxPositionsInTheHalvesOfTheWindow) {
  const struct {
    int16_t x, width;
    // An x of -1 or -2 centres in the left or right half: width 30 gives (40 - 30) / 2 + 1 = 6, or
    // 46 with 40 added. A box wider than its half is kept inside the window instead, so width 50
    // starts at 1, or at 31 to end in column 80. A positive x is the left column itself.
    int left;
  } cases[] = {{-1, 30, 6}, {-2, 30, 46}, {-1, 50, 1}, {-2, 50, 31}, {0, 30, 26}, {12, 30, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " width " << c.width);
    ts::DrawDoubleSidedBox(c.x, 3, c.width, 3);
    EXPECT_EQ(ts::LastBox.left, c.left);
    EXPECT_EQ(Character(c.left, 3), 214);
    EXPECT_EQ(Character(c.left + c.width - 1, 3), 183);
    // Without this, corners left by an earlier case could satisfy the checks of a later one, as
    // all boxes share row 3.
    platform::ClearWindow();
  }
}

// Going down from row 25 scrolls the window twice for three rows, so the top side ends on row 23.
// Row 22 must stay empty, which shows that no part of the box was drawn before its place and left
// behind.
TEST_F(TextScreenTest, BoxOnTheLastRowScrollsIntoTheLastThreeRows) {
  platform::MoveCursor(1, 25);
  ts::DrawDoubleSidedBox(0, 25, 64, 3);
  EXPECT_EQ(Character(9, 23), 214);
  EXPECT_EQ(Character(9, 24), 186);
  EXPECT_EQ(Character(72, 24), 186);
  EXPECT_EQ(Character(9, 25), 211);
  EXPECT_EQ(Character(72, 25), 189);
  EXPECT_EQ(Row(22), "");
  EXPECT_EQ(platform::CursorRow(), 25);
}

TEST_F(TextScreenTest, JoinBoxCharMergesStrokes) {
  const struct {
    uint8_t onScreen, written, result;
  } cases[] = {
      {179, 196, 197},  // ─ over │ gives ┼
      {179, 205, 216},  // ═ over │ gives ╪
      {186, 196, 215},  // ─ over ║ gives ╫
      {196, 186, 215},  // ║ over ─ gives ╫
      {196, 191, 194},  // ┐ over ─ gives ┬
      {205, 196, 196},  // ─ over ═ gives ─
      {'A', 196, 196},  // not a box character on screen
      {179, 'x', 'x'},  // not a box character written
      {196, 181, 181},  // ╡ over ─: single left with double left has no character; unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.onScreen) << " under " << int(c.written));
    platform::MoveCursor(5, 5);
    // JoinBoxChar is given only the new character and takes the old one from the cell under the
    // cursor, so this write must leave the cursor at 5,5.
    ts::PutCharInPlace(c.onScreen);
    EXPECT_EQ(ts::JoinBoxChar(c.written), c.result);
  }
}

TEST_F(TextScreenTest, JoinedHorizontalLineAcrossAVerticalLine) {
  ts::DrawVerticalLine(10, 3, 5, 186);
  // Set only after the vertical line is drawn, so joining concerns just the horizontal one. Where
  // 196 meets 186 the cell becomes 215; cells beside and above the crossing keep their plain
  // strokes.
  ts::JoinLines = true;
  ts::DrawHorizontalLine(5, 5, 10, 196);
  EXPECT_EQ(Character(10, 5), 215);
  EXPECT_EQ(Character(9, 5), 196);
  EXPECT_EQ(Character(10, 4), 186);
}

TEST_F(TextScreenTest, ExplosionDrawsTheListedFramesThenTheBox) {
  // On a terminal every frame's top-left corner is sent where it is drawn.
  StartScreen(true, 256);
  ts::ExplodeSteps = 20;
  ts::Explode = true;
  ts::DrawBox(11, 5, 60, 10, 196, 196, 179, 179, 218, 191, 192, 217);
  platform::CursorColumn();
  const std::string sent = [&] {
    platform::Pause(0);  // sends what the console holds
    return host.console;
  }();
  std::vector<std::pair<int, int>> corners;
  // Frames and finished box all use ┌ as their top left corner, so picking out that character in
  // sending order gives one position for each rectangle drawn.
  for (const auto& write : test_support::ReplayTerminal(sent))
    if (write.character == U'┌') corners.emplace_back(write.column, write.row);
  // Eight frames grow from the middle, each 3 columns further left and a row higher at every
  // second one. The ninth pair, 11,5, is the finished box.
  const std::vector<std::pair<int, int>> expected = {{40, 9}, {37, 9}, {34, 8}, {31, 8}, {28, 7},
                                                     {25, 7}, {22, 6}, {19, 6}, {11, 5}};
  EXPECT_EQ(corners, expected);
  // The finished box cleared the frames away.
  EXPECT_EQ(Character(11, 5), 218);
  EXPECT_EQ(Character(70, 14), 217);
  EXPECT_EQ(Character(40, 9), ' ');
  EXPECT_EQ(Character(62, 13), ' ');
  // The explosion settings serve one box only: drawing it switches them off and restores the
  // default step count, so a caller must set them again before each exploding box.
  EXPECT_FALSE(ts::Explode);
  EXPECT_EQ(ts::ExplodeSteps, ts::MachineExplodeSteps);
  EXPECT_FALSE(ts::ClearInterior);
}

TEST_F(TextScreenTest, ThreeRowExplodingBoxDrawsNoFrames) {
  platform::MoveCursor(1, 1);
  platform::ConsoleWrite("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  ts::Explode = true;
  ts::DrawDoubleSidedBox(0, 1, 20, 3);
  // The finished box cleared its whole rectangle, the frame's cells too.
  EXPECT_EQ(Row(1).substr(0, 33), std::string(30, 'x') + "╓");
  EXPECT_EQ(Character(51, 1), 'x');
  EXPECT_EQ(Character(35, 2), ' ');
}

TEST_F(TextScreenTest, HighlightingSetsIntensityOnlyOutsideColourTextModes) {
  const struct {
    bool terminal;
    int colours;
    uint8_t mode;
    uint8_t highlighted;
  } cases[] = {{true, 256, 3, 0x07}, {false, 0, 7, 0x0F}, {true, 0, 7, 0x0F}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
    StartScreen(c.terminal, c.colours);
    EXPECT_EQ(platform::StartVideoMode(), c.mode);
    ts::HighlightOn();
    EXPECT_EQ(platform::CurrentAttribute(), c.highlighted);
    ts::HighlightOff();
    EXPECT_EQ(platform::CurrentAttribute(), 0x07);
  }
}

TEST_F(TextScreenTest, CursorModes) {
  ts::SetCursorMode(1);
  EXPECT_EQ(ts::CursorMode, 1);
  platform::ConsoleWrite("x");
  ts::SetCursorMode(5);
  EXPECT_EQ(ts::CursorMode, 5);
  ts::SetCursorMode(0);
  EXPECT_EQ(ts::CursorMode, 0);
}

TEST_F(TextScreenTest, WriteCentredOfEmptyTextMovesTheCursorOnly) {
  platform::MoveCursor(1, 4);
  ts::WriteCentred("");
  // Half of 80 plus 1 is 41, where text of no length would start. Four characters start two
  // columns earlier, at 39, after 38 blanks.
  EXPECT_EQ(platform::CursorColumn(), 41);
  EXPECT_EQ(platform::CursorRow(), 4);
  EXPECT_EQ(Row(4), "");
  ts::WriteCentred("abcd");
  EXPECT_EQ(ts::LastCentredColumn, 39);
  EXPECT_EQ(Row(4), std::string(38, ' ') + "abcd");
}

TEST_F(TextScreenTest, PaintRectangleChangesOnlyTheAttributeBitsAsked) {
  platform::MoveCursor(1, 2);
  platform::SetCurrentAttribute(0x87);
  platform::ConsoleWrite("abc");
  // Painting takes its colours from the current attribute, so this must follow the write that gave
  // the cells 87h. The last two arguments of PaintRectangle choose foreground and background in
  // that order: background alone turns 87h into 97h, then foreground alone turns that into 9Eh.
  platform::SetCurrentAttribute(0x1E);
  ts::PaintRectangle(1, 2, 2, 2, false, true);
  EXPECT_EQ(Attribute(1, 2), 0x97);  // background from 1Eh, blink and foreground kept
  EXPECT_EQ(Attribute(3, 2), 0x87);
  EXPECT_EQ(Character(1, 2), 'a');
  ts::PaintRectangle(1, 2, 1, 2, true, false);
  EXPECT_EQ(Attribute(1, 2), 0x9E);
  ts::PaintRectangle(3, 2, 2, 2, true, true);  // empty range changes nothing
  EXPECT_EQ(Attribute(3, 2), 0x87);
}

TEST_F(TextScreenTest, FlushKeyboardEmptiesExtendedAndOrdinaryKeys) {
  StartScreen(true, 256);
  // Five bytes but three keys: the Up arrow arrives as ESC [ A between two ordinary letters, so
  // flushing must get past an extended key and go on.
  host.keyBytes = {'a', 0x1b, '[', 'A', 'b'};
  ASSERT_TRUE(platform::KeyWaiting());
  ts::FlushKeyboard();
  EXPECT_FALSE(platform::KeyWaiting());
  EXPECT_TRUE(host.keyBytes.empty());
  ts::FlushKeyboard();  // nothing waiting: returns at once
}

TEST_F(TextScreenTest, StandardStreamsCarryTextToStandardOutput) {
  ts::UseStandardStreams();
  ts::Write("abc");
  ts::LineEnd();
  ts::WriteBoxChar(196);
  // Switches output back to the screen before the checks. Row 25 being empty shows that the text
  // went to standard output instead of the screen, not to both.
  ts::UseScreenStreams();
  EXPECT_EQ(host.standardOutput, "abc\r\n─");
  EXPECT_EQ(Row(25), "");
}

}  // namespace
