// The renderer of a terminal that cannot move its cursor or erase (TERM=dumb, a printer): a plain
// screen's lines as text, each ended by CR LF, and the cursor's line redrawn from a carriage return,
// keeping what the terminal's current line is known to show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/platform/posix/console_renderer.h"
#include "common/platform/screen_changes.h"

namespace platform {

class PlainRenderer final : public ConsoleRenderer {
 public:
  // Sends the lines once they make a piece, and everything when the changes end with their cursor.
  bool Show(const ScreenChanges& changes, ConsoleWriter write) override;

 private:
  // Adds the bytes that show the changes to those it holds.
  void Render(const ScreenChanges& changes);
  // The text on the terminal's current line, from a carriage return unless it only adds to what the
  // line shows, then its line end if asked for.
  void SendLine(std::string_view text, bool lineEnd);

  std::string held_;
  // The text the terminal's current line shows, and the columns written on that line, where its
  // cursor is (blanks covered a longer text shown before); and whether the cursor is known to be in
  // that line (a carriage return was sent).
  std::string line_;
  size_t width_ = 0;
  bool columnKnown_ = false;
};

}  // namespace platform
