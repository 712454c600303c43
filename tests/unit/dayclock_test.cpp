// dayclock run in memory: its banner, the once line under a standing clock, and the refresh loop
// when a key is already waiting.
#include "dayclock/dayclock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/screen_fixture.h"

namespace {

// Runs the whole program over the in-memory host with the clock pinned to one instant, so the
// expected line can be written out as fixed text. Tests prepare the host, call Run, then check its
// result and what the host collected.
class DayclockTest : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    // The clock is set after the base set-up, so nothing done there can replace it.
    ScreenTest::SetUp();
    host.clock = {
        .year = 2004, .month = 5, .day = 8, .dayOfWeek = 6, .hour = 9, .minute = 5, .second = 3, .hundredths = 7};
  }
  int Run(std::vector<std::string> arguments) { return RunProgram(dayclock::kProgram, std::move(arguments)); }
};

TEST_F(DayclockTest, BannerTextIsSixtySevenCharacters) {
  EXPECT_EQ(dayclock::kProgram.texts.bannerText.size(), 67u);
  EXPECT_TRUE(dayclock::kProgram.texts.bannerText.starts_with("Dayclock (v2.7 8/5/04) Copyright "));
  program_frame::StartProgram(dayclock::kProgram);
  EXPECT_EQ(program_frame::BannerWidth(), 71);
}

TEST_F(DayclockTest, HelpLinesWithBlankLineAfterTheSecond) {
  const std::vector<std::string>& lines = dayclock::kProgram.texts.helpLines;
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[1], "redirected (>). The switches are interpreted as follows:");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "!       - Display general program and Pelko information.");
  EXPECT_EQ(lines[10], "/T      - Time only");
}

TEST_F(DayclockTest, OnceLineGoesToStandardOutputAndNothingToTheScreen) {
  EXPECT_EQ(Run({"It", "is", "/S"}), 0);
  // Hour 9, day 8 and month 5 are padded with a blank, minute 5 with a zero, and the day comes
  // before the month.
  EXPECT_EQ(host.standardOutput, "It is  9:05am -  8/ 5/04\r\n");
  EXPECT_EQ(Row(25), "");
  EXPECT_TRUE(host.events.empty());
}

TEST_F(DayclockTest, KeyAlreadyWaitingDrawsNoClockLineAndEveryWaitingKeyIsDiscarded) {
  const struct {
    const char* name;
    bool terminal;
    std::vector<int> keys;
  } cases[] = {
      {"two keys on standard input", false, {'x', 'y'}},
      {"an arrow key and a letter on the terminal", true, {0x1b, '[', 'A', 'q'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one host, so output left by the first would spoil the comparison in the
    // second.
    host.standardOutput.clear();
    StartScreen(c.terminal, c.terminal ? 256 : 0);
    host.keyBytes.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(Run({"Now", "/R"}), 0);
    EXPECT_EQ(host.standardOutput, "\r\n");
    EXPECT_TRUE(host.keyBytes.empty());
    EXPECT_FALSE(platform::KeyWaiting());
    EXPECT_EQ(text_screen::CursorMode, 0);
  }
}

TEST_F(DayclockTest, KeyboardAtItsEndEndsTheRefreshAtOnce) {
  // No key is put in here; the end of the input alone has to stop the refresh.
  host.keyboardEnds = true;
  EXPECT_EQ(Run({"/R", "/T"}), 0);
  EXPECT_EQ(host.standardOutput, "\r\n");
}

TEST_F(DayclockTest, FailingStandardOutputEndsWithRuntimeError101) {
  host.standardOutputFails = true;
  // The run returns the error number itself, and the message is looked for on the console because
  // standard output is failing.
  EXPECT_EQ(Run({"/S"}), 101);
  EXPECT_NE(host.console.find("Runtime error 101"), std::string::npos);
}

}  // namespace
