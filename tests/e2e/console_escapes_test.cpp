// Text from outside (arguments, file names) that holds terminal control sequences reaches the
// terminal as code page 437 glyphs and never as the sequences themselves.
#include <gtest/gtest.h>

#include "support/pty_screen.h"

namespace {

using test_support::PtyOptions;
using test_support::PtySession;

TEST(ConsoleEscapes, ErrorMessageWithEscapeSequencesShowsGlyphs) {
  PtySession session;
  PtyOptions options;
  // Clear the screen, then retitle the window.
  options.arguments = {"x\x1b[2J\x1b]0;owned\x1b\\"};
  ASSERT_TRUE(session.Start("timegate", options));
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(session.ExitCode(), 1);
  const std::string raw = session.RawOutput();
  EXPECT_EQ(raw.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(raw.find("\x1b]"), std::string::npos);
  const std::string screen = session.ScreenText();
  EXPECT_NE(screen.find("Error: Invalid parameter - X←[2J←]0;OWNED←\\"), std::string::npos) << screen;
  // The instructions follow below the error line, the screen was never cleared to the top.
  EXPECT_EQ(session.CursorRow(), 25);
  EXPECT_NE(screen.find("Usage: timegate"), std::string::npos);
}

}  // namespace
