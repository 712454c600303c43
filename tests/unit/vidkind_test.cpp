// vidkind run in memory: the type from each kind of console, the instructions' layout and
// highlighting, and the arguments that keep it silent.
#include "vidkind/vidkind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/screen_fixture.h"

namespace {

// Runs vidkind's program through the screen fixture and checks the exit code together with the
// text, attributes and cursor it leaves. Each test starts a console with a chosen colour count
// before running, because the detected type, and so the exit code, comes from it.
class VidkindTest : public test_support::ScreenTest {
 protected:
  int Run(std::vector<std::string> arguments) { return RunProgram(vidkind::kProgram, std::move(arguments)); }
};

TEST_F(VidkindTest, BannerTextIsFiftyFourCharactersFollowedByOneLineEnd) {
  EXPECT_EQ(vidkind::kProgram.texts.bannerText.size(), 54u);
  EXPECT_TRUE(vidkind::kProgram.texts.bannerText.starts_with("Vidkind (v1.3 1/12/92) "));
  EXPECT_NE(vidkind::kProgram.texts.bannerText.find("Pelko"), std::string::npos);
  EXPECT_EQ(vidkind::kProgram.texts.lineEndsAfterBanner, 1);
}

TEST_F(VidkindTest, TypeFromTheConsoleShownAndReturned) {
  // The expected types index vidkind's name list: 9 is VGA, 3 EGA, 1 CGA and 0 monochrome or
  // unknown.
  const struct {
    const char* name;
    bool terminal;
    int colours;
    bool noColour;
    int type;
  } cases[] = {
      {"256 colours", true, 256, false, 9}, {"direct colour", true, 1 << 24, false, 9},
      {"16 colours", true, 16, false, 3},   {"8 colours", true, 8, false, 1},
      {"no colour", true, 0, false, 0},     {"NO_COLOR", true, 256, true, 0},
      {"no terminal", false, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for each case, so the true of the NO_COLOR row does not carry over to the row after it.
    host.facts.noColour = c.noColour;
    StartScreen(c.terminal, c.colours);
    EXPECT_EQ(Run({}), c.type);
    EXPECT_EQ(Row(24), "Type detected was " + std::to_string(c.type));
    // Any argument but "!" skips the instructions and exits by a separate call, which must give
    // the same type.
    EXPECT_EQ(Run({"x"}), c.type);
  }
}

TEST_F(VidkindTest, InstructionsLayout) {
  StartScreen(true, 256);
  ASSERT_EQ(Run({}), 9);
  // The frame is 58 columns wide, 54 of banner plus a space and a side at each end, so centring on
  // 80 leaves 11 blanks.
  EXPECT_EQ(Row(3), "           ║ Vidkind (v1.3 1/12/92) (c) 1992 Pelko Software Limited ║");
  EXPECT_EQ(Character(12, 4), 211);
  EXPECT_EQ(Row(5), "                               Usage: vidkind [!]");
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(Row(7), "Determines the screen type in use and sets the error return code matching");
  EXPECT_EQ(Row(8), "one of the following:");
  // Numbers are right-aligned to column 26, and type n stands on row 9 + n; the two digits of 10
  // therefore take one blank fewer.
  EXPECT_EQ(Row(9), std::string(25, ' ') + "0 - Monochrome or unknown");
  EXPECT_EQ(Row(15), std::string(25, ' ') + "6 - Reserved");
  EXPECT_EQ(Row(17), std::string(25, ' ') + "8 - AT&T 400 line");
  EXPECT_EQ(Row(19), std::string(24, ' ') + "10 - 3270 PC");
  EXPECT_EQ(Row(20), "");
  EXPECT_EQ(Row(21), "! - Display general program and Pelko information.");
  EXPECT_EQ(Row(22), "Enter any parameter other than ! to remove these instructions.");
  EXPECT_EQ(Row(23), "");
  EXPECT_EQ(Row(24), "Type detected was 9");
  EXPECT_EQ(platform::CursorRow(), 25);
  EXPECT_EQ(platform::CursorColumn(), 1);
}

TEST_F(VidkindTest, MonochromeScreenHighlightsBannerUsageAndTypeOnly) {
  StartScreen(true, 0);
  ASSERT_EQ(Run({}), 0);
  EXPECT_EQ(Attribute(14, 3), 0x0F);
  EXPECT_EQ(Attribute(32, 5), 0x0F);
  EXPECT_EQ(Attribute(1, 7), 0x07);
  EXPECT_EQ(Attribute(26, 19), 0x07);
  EXPECT_EQ(Attribute(1, 24), 0x0F);
  // Column 19 is the type digit itself, the last character of "Type detected was 0".
  EXPECT_EQ(Attribute(19, 24), 0x0F);
  EXPECT_EQ(platform::CurrentAttribute(), 0x07);
}

TEST_F(VidkindTest, OnlyAnExclamationMarkFirstShowsGeneralInformation) {
  StartScreen(true, 256);
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    bool information;
  } cases[] = {
      {{"!"}, 0, true}, {{"!", "x"}, 0, true}, {{"/!"}, 9, false}, {{"x", "!"}, 9, false}, {{"!!"}, 9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    host.console.clear();
    StartScreen(true, 256);
    EXPECT_EQ(Run(c.arguments), c.exitCode);
    // Comparing with the flag also proves the heading absent in the silent cases.
    EXPECT_EQ(Row(1) == "                            - GENERAL INFORMATION -", c.information);
    if (!c.information) {
      EXPECT_EQ(Row(24), "");
    }
  }
}

}  // namespace
