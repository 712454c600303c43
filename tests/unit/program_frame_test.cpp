// The frame: banner placement, the error signal, the error report and general information screen.
#include "common/program_frame.h"

#include <gtest/gtest.h>

#include "unit/screen_fixture.h"

namespace {

using test_support::ScreenTest;
namespace pf = program_frame;

// Tests the shared frame of the programs by reading back the virtual screen's characters,
// attributes and cursor, and the host's list of sound events. Each test starts this sample program
// on a fresh screen, because the banner, usage line and help lines come from the program last
// started. The calls that end a program are run through ExitCodeOf, which turns the exit into a
// number, and the screen is inspected afterwards.
const pf::Program kSample = {
    .texts = {.bannerText = "Sample (v1.0 1/1/92) 456789012345678901234567890123456789012",  // 60 long
              .usageLine = "Usage: sample",
              .helpLines = {"First help line", "", "Last help line"}},
    .moduleStarts = {},
    .run = nullptr,
};

class ProgramFrameTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    pf::StartProgram(kSample);
  }
};

TEST_F(ProgramFrameTest, BannerOfSixtyCharactersSpansColumnsNineToSeventyTwo) {
  // The 60 characters gain a border and a blank on each side, which makes 64. Centred in 80
  // columns that leaves 8 free on either side, hence columns 9 to 72.
  EXPECT_EQ(pf::BannerWidth(), 64);
  platform::MoveCursor(1, 5);
  pf::ShowBanner();
  EXPECT_EQ(Character(9, 5), 214);
  EXPECT_EQ(Character(72, 5), 183);
  EXPECT_EQ(Row(6), "        ║ Sample (v1.0 1/1/92) 456789012345678901234567890123456789012 ║");
  EXPECT_EQ(Character(11, 6), 'S');
  // The banner fills rows 5 to 7 and row 8 stays blank, so it moves the cursor down four rows in
  // all.
  EXPECT_EQ(platform::CursorRow(), 9);
  EXPECT_EQ(platform::CursorColumn(), 1);
}

TEST_F(ProgramFrameTest, BannerFromTheBottomRowScrollsFourTimes) {
  platform::MoveCursor(1, 25);
  platform::ConsoleWrite("marker");
  platform::MoveCursor(1, 25);
  platform::ClearToLineEnd();
  platform::MoveCursor(1, 24);
  platform::ConsoleWrite("above");
  platform::MoveCursor(1, 25);
  pf::ShowBanner();
  // Four line advances from row 25 scroll the screen four times: the text of row 24 ends on row
  // 20, and the banner takes rows 21 to 23 above one blank row.
  EXPECT_EQ(Row(20), "above");
  EXPECT_EQ(Character(9, 21), 214);
  EXPECT_EQ(Character(11, 22), 'S');
  EXPECT_EQ(Character(72, 23), 189);
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(platform::CursorRow(), 25);
  EXPECT_EQ(platform::CursorColumn(), 1);
}

TEST_F(ProgramFrameTest, ErrorSignalSoundsItsCountOfTonesThenResets) {
  pf::SignalCount = 3;
  pf::ErrorSignal();
  // The 100 pause stands between tones but not after the last, so three tones make eleven events.
  const std::vector<std::string> three = {"tone 900", "pause 300", "silence",  "pause 100", "tone 900", "pause 300",
                                          "silence",  "pause 100", "tone 900", "pause 300", "silence"};
  EXPECT_EQ(host.events, three);
  host.events.clear();
  // SignalCount is not set again here, so a single tone shows that the first signal put the count
  // back to one.
  pf::ErrorSignal();
  EXPECT_EQ(host.events, (std::vector<std::string>{"tone 900", "pause 300", "silence"}));
}

TEST_F(ProgramFrameTest, ReportErrorShowsTheLineBannerAndInstructionsWithExitCodeOne) {
  StartScreen(false, 0);  // monochrome: the error line and banner are highlighted
  pf::StartProgram(kSample);
  platform::MoveCursor(1, 1);
  // The escape byte must appear as its code page 437 arrow. If it were obeyed as a terminal
  // sequence, it would clear the screen.
  EXPECT_EQ(ExitCodeOf([] { pf::ReportError("Something - \x1b[2J"); }), 1);
  EXPECT_EQ(Row(1), "Error: Something - ←[2J");
  EXPECT_EQ(Attribute(1, 1), 0x0F);
  EXPECT_EQ(Character(9, 2), 214);
  EXPECT_EQ(Attribute(11, 3), 0x0F);
  // The 13 characters are centred: (80 - 13) / 2 gives 33 blanks, so the text starts in column 34.
  EXPECT_EQ(Row(6), "                                 Usage: sample");
  EXPECT_EQ(Attribute(34, 6), 0x0F);
  EXPECT_EQ(Row(7), "");
  EXPECT_EQ(Row(8), "First help line");
  EXPECT_EQ(Attribute(1, 8), 0x07);
  EXPECT_EQ(Row(9), "");
  EXPECT_EQ(Row(10), "Last help line");
  EXPECT_EQ(platform::CursorRow(), 11);
  EXPECT_EQ(platform::CurrentAttribute(), 0x07);
  EXPECT_EQ(host.events, (std::vector<std::string>{"tone 900", "pause 300", "silence"}));
}

TEST_F(ProgramFrameTest, GeneralInformationScreenEndsBelowTheDisclaimerInNormalVideo) {
  // Highlighting is switched on first so that the normal attribute found below can come only from
  // the information screen itself.
  text_screen::HighlightOn();
  EXPECT_EQ(ExitCodeOf([] { pf::ShowGeneralInformation(); }), 0);
  EXPECT_EQ(Row(1), "                            - GENERAL INFORMATION -");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "This program is one of many from the Pelko range developed over several");
  EXPECT_EQ(Row(4), "years to \"fill the holes\" left by MS-DOS and other utilities. All have been");
  EXPECT_EQ(Row(5), "carefully designed to minimise memory usage, disk I/O and provide a consistent");
  EXPECT_EQ(Row(6), "command line interface.");
  EXPECT_EQ(Row(7), "");
  EXPECT_EQ(Row(11).substr(Row(11).size() - 6), "to....");
  EXPECT_EQ(Row(12), "");
  // The first character that is not a blank must be at index 3, which means an indent of exactly
  // three blanks.
  for (int row = 13; row <= 16; ++row) EXPECT_EQ(Row(row).substr(0, 4).find_first_not_of(' '), 3u) << row;
  EXPECT_EQ(Row(16).substr(0, 13), "   Telephone ");
  EXPECT_EQ(Row(18), "Bug reports, suggestions for enhancements or new programs most welcome.");
  EXPECT_EQ(Row(19), "MS-DOS, MS-Windows and UNIX environments catered for.");
  EXPECT_EQ(Row(20), "");
  for (int row = 21; row <= 23; ++row) {
    EXPECT_FALSE(Row(row).empty());
    EXPECT_LE(Row(row).size(), 71u);
  }
  EXPECT_EQ(platform::CursorRow(), 24);
  EXPECT_EQ(platform::CursorColumn(), 1);
  EXPECT_EQ(platform::CurrentAttribute(), 0x07);
  EXPECT_EQ(Attribute(1, 3), 0x07);
}

}  // namespace
